#include "results/ReportCharts.h"

#include "record/CFormat.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

const char* const kWidthColours[kGridSize] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                              "#9467bd", "#8c564b", "#e377c2", "#17becf"};
const QColor kParticipantGrey(0x94, 0xa3, 0xb8);  // a slate grey: no antialiased black text has its tint
constexpr double kLowestCarrierShown = 80.0, kHighestCarrierShown = 25000.0;

// Sized in pixels: the SVG states sizes in its own units, which a browser takes as pixels.
QFont ChartFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QChart* NewChart(const QString& title) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::white);
    chart->setTitle(title);
    chart->setTitleFont(ChartFont(14, true));
    chart->legend()->setFont(ChartFont(12));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

void StyleAxis(QAbstractAxis* axis, const QString& title) {
    axis->setTitleText(title);
    axis->setTitleFont(ChartFont(12));
    axis->setLabelsFont(ChartFont(12));
}

QLogValueAxis* LogAxis(const QString& title, double low, double high) {
    auto* axis = new QLogValueAxis;
    axis->setBase(10.0);
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setMinorTickCount(8);
    axis->setRange(low, high);
    StyleAxis(axis, title);
    return axis;
}

QValueAxis* ValueAxis(const QString& title, double low, double high) {
    auto* axis = new QValueAxis;
    axis->setRange(low, high);
    StyleAxis(axis, title);
    return axis;
}

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// The axes of a page-wide plot of a share against a log axis, with the legend at the right.
std::pair<QLogValueAxis*, QValueAxis*> ShareAxes(QChart* chart, const QString& xTitle, double low, double high,
                                                 const QString& yTitle) {
    auto* x = LogAxis(xTitle, low, high);
    auto* y = ValueAxis(yTitle, 0.0, 100.0);
    y->setTickCount(6);
    y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->legend()->setAlignment(Qt::AlignRight);
    return {x, y};
}

void HideFromLegend(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
}

// A line with markers through the points given, broken where one is missing (a cell without
// data), so that it never joins across it: one series per unbroken run, the first one named in
// the legend. Returns how many points it drew.
int AttachBrokenLine(QChart* chart, const std::vector<std::optional<QPointF>>& points, const QString& name,
                     const QPen& pen, qreal markerSize, QAbstractAxis* x, QAbstractAxis* y) {
    int drawn = 0;
    QLineSeries* run = nullptr;
    for (const std::optional<QPointF>& point : points) {
        if (!point) {
            run = nullptr;
            continue;
        }
        if (!run) {
            run = new QLineSeries;
            run->setName(name);
            run->setPen(pen);
            run->setPointsVisible(true);
            run->setMarkerSize(markerSize);
            Attach(chart, run, x, y);
            if (drawn > 0) HideFromLegend(chart, run);
        }
        run->append(*point);
        ++drawn;
    }
    return drawn;
}

// Qt SVG's document made fit to stand inline: no XML prolog, no empty groups, ids of its own.
std::string InlineSvg(QString svg, const QSize& size, const QString& idPrefix) {
    svg.remove(0, svg.indexOf(QStringLiteral("<svg")));
    const qsizetype tagEnd = svg.indexOf(QLatin1Char('>'));
    svg.replace(0, tagEnd + 1,
                QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                               "viewBox=\"0 0 %1 %2\" role=\"img\">")
                    .arg(size.width())
                    .arg(size.height()));
    static const QRegularExpression heading(QStringLiteral("<title>[^<]*</title>\\s*<desc>[^<]*</desc>\\s*"));
    static const QRegularExpression emptyGroup(QStringLiteral("<g [^>]*>\\s*</g>\\s*"));
    svg.remove(heading);
    svg.remove(emptyGroup);
    svg.replace(QStringLiteral("id=\""), QStringLiteral("id=\"") + idPrefix);
    svg.replace(QStringLiteral("url(#"), QStringLiteral("url(#") + idPrefix);
    return svg.toStdString();
}

std::string RenderSvg(QChart* chart, const QSize& size, const QString& idPrefix) {
    QGraphicsScene scene;
    scene.addItem(chart);  // the scene owns the chart from here on
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    QPainter painter(&generator);
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    painter.end();
    return InlineSvg(QString::fromUtf8(buffer.data()), size, idPrefix);
}

// Semitones between the shift axis's ticks: a whole number that gives four to eight ticks.
double ShiftTickStep(double span) {
    for (double step : {0.5, 1.0, 2.0, 3.0, 6.0, 12.0, 24.0})
        if (span / step <= 8.0) return step;
    return 48.0;
}

// The shifts' axis: every participant's point, with some room around, from tick to tick.
std::pair<double, double> ShiftRange(const ResultsSummary& summary, int d) {
    double low = -1.0, high = 1.0;
    for (int f = 0; f < kGridSize; ++f) {
        const CellSummary& cell = summary.cells[CellIndex(f, d)];
        for (double v : cell.semitones) low = std::min(low, v), high = std::max(high, v);
    }
    const double room = (high - low) * 0.04;
    const double step = ShiftTickStep(high - low + 2.0 * room);
    return {std::floor((low - room) / step) * step, std::ceil((high + room) / step) * step};
}

// Participants' points that would fall on the same pixel are drawn once: with ten thousand
// participants the page stays small and looks the same.
QScatterSeries* ParticipantPoints(const ResultsSummary& summary, int d, std::pair<double, double> range) {
    auto* points = new QScatterSeries;
    points->setName(QStringLiteral("participants"));
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(5.0);
    points->setColor(kParticipantGrey);
    points->setBorderColor(kParticipantGrey);
    const double step = (range.second - range.first) / 400.0;  // under a pixel of the plot
    for (int f = 0; f < kGridSize; ++f) {
        const double x = summary.carrierHz[f] * std::pow(2.0, -0.2);
        std::set<long long> drawn;
        for (double v : summary.cells[CellIndex(f, d)].semitones)
            if (drawn.insert(std::llround(v / step)).second) points->append(x, v);
    }
    return points;
}

}  // namespace

ChartSvg PitchShiftChart(const ResultsSummary& summary, int d) {
    const QSize size(540, 380);
    QChart* chart = NewChart(QString::fromStdString(CFormat("Envelope width σ = %.3f ms", summary.widthMs[d])));
    const auto range = ShiftRange(summary, d);
    auto* x = LogAxis(QStringLiteral("carrier frequency (Hz)"), kLowestCarrierShown, kHighestCarrierShown);
    auto* y = ValueAxis(QStringLiteral("pitch shift (semitones)"), range.first, range.second);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0.0);
    y->setTickInterval(ShiftTickStep(range.second - range.first));
    y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    const QColor colour(kWidthColours[d]);
    ChartSvg result;

    auto* zero = new QLineSeries;
    zero->setName(QStringLiteral("no shift"));
    zero->setPen(QPen(QColor(90, 90, 90), 1.0, Qt::DashLine));
    zero->append(kLowestCarrierShown, 0.0);
    zero->append(kHighestCarrierShown, 0.0);
    Attach(chart, zero, x, y);

    QScatterSeries* points = ParticipantPoints(summary, d, range);
    Attach(chart, points, x, y);

    std::vector<std::optional<QPointF>> means(kGridSize);
    bool firstBar = true;
    for (int f = 0; f < kGridSize; ++f) {
        const CellSummary& cell = summary.cells[CellIndex(f, d)];
        const double hz = summary.carrierHz[f];
        if (cell.semitones.empty()) continue;
        means[static_cast<size_t>(f)] = QPointF(hz, cell.mean);
        if (!cell.standardError) continue;
        // An error bar with caps; drawn as one line that runs back over itself.
        const double low = cell.mean - *cell.standardError, high = cell.mean + *cell.standardError;
        const double left = hz * std::pow(2.0, -0.08), right = hz * std::pow(2.0, 0.08);
        auto* bar = new QLineSeries;
        bar->setName(QStringLiteral("± 1 standard error"));
        bar->setPen(QPen(colour, 1.5));
        for (auto [px, py] : {std::pair{left, low}, {right, low}, {hz, low}, {hz, high}, {left, high}, {right, high}})
            bar->append(px, py);
        Attach(chart, bar, x, y);
        if (!firstBar) HideFromLegend(chart, bar);
        firstBar = false;
    }
    const int meanPoints = AttachBrokenLine(chart, means, QStringLiteral("mean"), QPen(colour, 2.0), 7.0, x, y);
    if (points->count() > 0) result.seriesColours.push_back(kParticipantGrey.name().toStdString());
    if (meanPoints > 0) result.seriesColours.push_back(colour.name().toStdString());
    result.svg = RenderSvg(chart, size, QStringLiteral("pitch%1-").arg(d));
    return result;
}

ChartSvg RefusalChart(const ResultsSummary& summary) {
    const QSize size(1084, 440);
    QChart* chart = NewChart(QStringLiteral("Refusals against the carrier's cycles within the envelope"));
    const auto [x, y] = ShareAxes(chart, QStringLiteral("carrier cycles within σ (carrier frequency × σ)"), 0.008,
                                  320.0, QStringLiteral("refusals (% of answers)"));
    ChartSvg result;
    for (int d = 0; d < kGridSize; ++d) {
        std::vector<std::optional<QPointF>> shares(kGridSize);
        for (int f = 0; f < kGridSize; ++f) {
            const auto share = summary.cells[CellIndex(f, d)].RefusalShare();
            if (share) shares[static_cast<size_t>(f)] = QPointF(CarrierCycles(summary.carrierHz[f], summary.widthMs[d]), *share * 100.0);
        }
        const QString name = QString::fromStdString(CFormat("σ = %.3f ms", summary.widthMs[d]));
        if (AttachBrokenLine(chart, shares, name, QPen(QColor(kWidthColours[d]), 2.0), 6.0, x, y) > 0)
            result.seriesColours.push_back(kWidthColours[d]);
    }
    result.svg = RenderSvg(chart, size, QStringLiteral("refusals-"));
    return result;
}

namespace {

// The share of participants at or below each limit, as steps; equal limits make one step.
QLineSeries* Steps(const std::vector<double>& sorted, const QString& name, const QColor& colour) {
    auto* line = new QLineSeries;
    line->setName(name);
    line->setPen(QPen(colour, 2.0));
    const double n = static_cast<double>(sorted.size());
    double below = 0.0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i + 1 < sorted.size() && sorted[i + 1] == sorted[i]) continue;
        line->append(sorted[i], below);
        below = static_cast<double>(i + 1) / n * 100.0;
        line->append(sorted[i], below);
    }
    return line;
}

}  // namespace

ChartSvg HearingLimitChart(const ResultsSummary& summary) {
    ChartSvg result;
    if (summary.rangeTested == 0) return result;
    const QSize size(1084, 400);
    QChart* chart = NewChart(summary.rangeTested == 1 ? QStringLiteral("Hearing limits of 1 participant")
                                                      : QStringLiteral("Hearing limits of %1 participants")
                                                            .arg(summary.rangeTested));
    const auto [x, y] = ShareAxes(chart, QStringLiteral("hearing limit (Hz)"), 1.0, 30000.0,
                                  QStringLiteral("participants with a limit at or below (%)"));
    const QColor lowColour(0x1f, 0x77, 0xb4), highColour(0xd6, 0x27, 0x28);
    Attach(chart, Steps(summary.lowLimits.sorted, QStringLiteral("lower limit"), lowColour), x, y);
    Attach(chart, Steps(summary.highLimits.sorted, QStringLiteral("upper limit"), highColour), x, y);
    result.seriesColours = {lowColour.name().toStdString(), highColour.name().toStdString()};
    result.svg = RenderSvg(chart, size, QStringLiteral("limits-"));
    return result;
}
