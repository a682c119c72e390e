#include "results/ReportCharts.h"

#include "record/CFormat.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <memory>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

const char* const kWidthColours[kGridSize] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                              "#9467bd", "#8c564b", "#e377c2", "#17becf"};
const QColor kParticipantGrey(0x94, 0xa3, 0xb8);  // a slate grey: no antialiased black text has its tint
constexpr double kLowestCarrierShown = 80.0, kHighestCarrierShown = 25000.0;

// A chart's size and type sizes, in the chart's own units. On the page a unit is a pixel (the SVG
// states sizes in its own units, which a browser takes as pixels); in a figure file it is half a
// point, the file 85 mm wide.
struct Style {
    ChartMedium medium;
    QSize size;
    int title, text;
};

constexpr double kUnitsPerPoint = 2.0;
constexpr double kPointsPerMm = 72.0 / 25.4;

Style StyleFor(ChartMedium medium, QSize pageSize, double columnHeightMm) {
    if (medium == ChartMedium::Page) return {medium, pageSize, 14, 12};
    const QSize size(static_cast<int>(std::lround(kColumnWidthMm * kPointsPerMm * kUnitsPerPoint)),
                     static_cast<int>(std::lround(columnHeightMm * kPointsPerMm * kUnitsPerPoint)));
    return {medium, size, 17, 15};  // 8.5 pt and 7.5 pt
}

QFont ChartFont(int units, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(units);
    font.setBold(bold);
    return font;
}

QChart* NewChart(const QString& title, const Style& style) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::white);
    chart->setTitle(title);
    chart->setTitleFont(ChartFont(style.title, true));
    chart->legend()->setFont(ChartFont(style.text));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

void StyleAxis(QAbstractAxis* axis, const QString& title, const Style& style) {
    axis->setTitleText(title);
    axis->setTitleFont(ChartFont(style.text));
    axis->setLabelsFont(ChartFont(style.text));
}

QLogValueAxis* LogAxis(const QString& title, double low, double high, const Style& style) {
    auto* axis = new QLogValueAxis;
    axis->setBase(10.0);
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setMinorTickCount(8);
    axis->setRange(low, high);
    StyleAxis(axis, title, style);
    return axis;
}

QValueAxis* ValueAxis(const QString& title, double low, double high, const Style& style) {
    auto* axis = new QValueAxis;
    axis->setRange(low, high);
    StyleAxis(axis, title, style);
    return axis;
}

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// The axes of a page-wide plot of a share against a log axis, with the legend at the right.
std::pair<QLogValueAxis*, QValueAxis*> ShareAxes(QChart* chart, const QString& xTitle, double low, double high,
                                                 const QString& yTitle, const Style& style) {
    auto* x = LogAxis(xTitle, low, high, style);
    auto* y = ValueAxis(yTitle, 0.0, 100.0, style);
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

// Draws the chart (the scene takes it over): for the page an inline <svg>; for a figure file a
// standalone SVG in millimetres and a PNG of the same at 300 dpi.
void Render(QChart* chart, const Style& style, const QString& idPrefix, ChartSvg* result) {
    const QSize size = style.size;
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
    if (style.medium == ChartMedium::Column) {
        generator.setResolution(static_cast<int>(72.0 * kUnitsPerPoint));  // the width then reads 85 mm
        generator.setTitle(chart->title());
    }
    QPainter painter(&generator);
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    painter.end();
    if (style.medium == ChartMedium::Page) {
        result->svg = InlineSvg(QString::fromUtf8(buffer.data()), size, idPrefix);
        return;
    }
    result->svg = buffer.data().toStdString();
    const double scale = kColumnWidthMm / 25.4 * kFigureDpi / size.width();
    QImage png(static_cast<int>(std::lround(size.width() * scale)),
               static_cast<int>(std::lround(size.height() * scale)), QImage::Format_RGB32);
    png.setDotsPerMeterX(static_cast<int>(std::lround(kFigureDpi / 0.0254)));
    png.setDotsPerMeterY(static_cast<int>(std::lround(kFigureDpi / 0.0254)));
    png.fill(Qt::white);
    QPainter onImage(&png);
    onImage.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    scene.render(&onImage, QRectF(png.rect()), QRectF(QPointF(0, 0), size));
    onImage.end();
    result->png = std::move(png);
}

// Semitones between the shift axis's ticks: a whole number that gives four to eight ticks.
double ShiftTickStep(double span) {
    for (double step : {0.5, 1.0, 2.0, 3.0, 6.0, 12.0, 24.0})
        if (span / step <= 8.0) return step;
    return 48.0;
}

QValueAxis* ShiftAxis(std::pair<double, double> range, const Style& style) {
    auto* y = ValueAxis(QStringLiteral("pitch shift (semitones)"), range.first, range.second, style);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0.0);
    y->setTickInterval(ShiftTickStep(range.second - range.first));
    y->setLabelFormat(QStringLiteral("%g"));
    return y;
}

QLineSeries* NoShiftLine(double from, double to) {
    auto* zero = new QLineSeries;
    zero->setName(QStringLiteral("no shift"));
    zero->setPen(QPen(QColor(90, 90, 90), 1.0, Qt::DashLine));
    zero->append(from, 0.0);
    zero->append(to, 0.0);
    return zero;
}

// The see-through grey of a participant's point: over white it shows kParticipantGrey, where
// points overlap it darkens.
QColor PointColour() {
    constexpr double alpha = 0.6;
    const auto under = [](int over) { return static_cast<int>(std::lround((over - (1.0 - alpha) * 255.0) / alpha)); };
    return QColor(under(kParticipantGrey.red()), under(kParticipantGrey.green()), under(kParticipantGrey.blue()),
                  static_cast<int>(std::lround(alpha * 255.0)));
}

// A small spread, the same at every run, that keeps equal matches of a cell apart: the i-th point's
// offset, −0.5 to 0.5, from the golden ratio's sequence.
double Jitter(size_t i) {
    const double golden = 0.6180339887498949;
    const double position = static_cast<double>(i) * golden;
    return position - std::floor(position) - 0.5;
}

QScatterSeries* PointSeries() {
    auto* points = new QScatterSeries;
    points->setName(QStringLiteral("participants"));
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(5.0);
    points->setColor(PointColour());
    points->setBorderColor(Qt::transparent);
    return points;
}

// A cell's points a little left of x: at xAt(offset) for the point's jitter offset.
template <typename XAt>
void AppendPoints(const CellSummary& cell, XAt xAt, QScatterSeries* points) {
    for (size_t i = 0; i < cell.semitones.size(); ++i) points->append(xAt(Jitter(i)), cell.semitones[i]);
}

// The largest number of matches in a cell of width d.
size_t MostMatches(const ResultsSummary& summary, int d) {
    size_t most = 0;
    for (int f = 0; f < kGridSize; ++f) most = std::max(most, summary.cells[CellIndex(f, d)].semitones.size());
    return most;
}

// From low to high with some room around, from tick to tick.
std::pair<double, double> RoundedRange(double low, double high) {
    const double room = (high - low) * 0.04;
    const double step = ShiftTickStep(high - low + 2.0 * room);
    return {std::floor((low - room) / step) * step, std::ceil((high + room) / step) * step};
}

// Median, quartiles and whiskers to the furthest match within 1.5 interquartile ranges.
QBoxSet* CellBox(const CellSummary& cell) {
    std::vector<double> sorted = cell.semitones;
    std::sort(sorted.begin(), sorted.end());
    const double q1 = Quantile(sorted, 0.25), median = Quantile(sorted, 0.5), q3 = Quantile(sorted, 0.75);
    const double reach = 1.5 * (q3 - q1);
    double low = q1, high = q3;
    for (double v : sorted) {
        if (v >= q1 - reach) low = std::min(low, v);
        if (v <= q3 + reach) high = std::max(high, v);
    }
    return new QBoxSet(low, q1, median, q3, high);
}

// A cell's mean with a capped bar from low to high, drawn as one line that runs back over itself;
// left and right are the caps' ends.
QLineSeries* IntervalBar(double x, double left, double right, double low, double high, const QPen& pen) {
    auto* bar = new QLineSeries;
    bar->setPen(pen);
    for (auto [px, py] : {std::pair{left, low}, {right, low}, {x, low}, {x, high}, {left, high}, {right, high}})
        bar->append(px, py);
    return bar;
}

// Where a bar's caps end, around x: on a log axis a factor either side, on categories a step.
struct Caps {
    bool logarithmic;
    double by;
    std::pair<double, double> At(double x) const {
        return logarithmic ? std::pair{x / by, x * by} : std::pair{x - by, x + by};
    }
};

// One width's means, broken where a cell has no match, with a bar of ± `halfWidth` of each cell
// where it is known; xOf(f) places carrier f. Returns the points drawn.
template <typename XOf, typename HalfWidth>
int AttachMeans(QChart* chart, const ResultsSummary& summary, int d, XOf xOf, HalfWidth halfWidth, const QString& name,
                const QString& barName, bool barInLegend, Caps caps, const QColor& colour, double markerSize,
                QAbstractAxis* x, QAbstractAxis* y) {
    std::vector<std::optional<QPointF>> means(kGridSize);
    bool firstBar = barInLegend;
    for (int f = 0; f < kGridSize; ++f) {
        const CellSummary& cell = summary.cells[CellIndex(f, d)];
        if (cell.semitones.empty()) continue;
        const double at = xOf(f);
        means[static_cast<size_t>(f)] = QPointF(at, cell.mean);
        const std::optional<double> half = halfWidth(cell);
        if (!half) continue;
        const auto [left, right] = caps.At(at);
        QLineSeries* bar = IntervalBar(at, left, right, cell.mean - *half, cell.mean + *half, QPen(colour, 1.5));
        bar->setName(barName);
        Attach(chart, bar, x, y);
        if (!firstBar) HideFromLegend(chart, bar);
        firstBar = false;
    }
    return AttachBrokenLine(chart, means, name, QPen(colour, markerSize < 6.0 ? 1.5 : 2.0), markerSize, x,
                            y);  // small markers, thin line
}

}  // namespace

std::pair<double, double> SharedShiftRange(const ResultsSummary& summary) {
    double low = -1.0, high = 1.0;
    for (int d = 0; d < kGridSize; ++d) {
        const bool boxes = MostMatches(summary, d) >= static_cast<size_t>(kBoxFromMatches);
        for (int f = 0; f < kGridSize; ++f) {
            const CellSummary& cell = summary.cells[CellIndex(f, d)];
            if (boxes && cell.semitones.size() >= static_cast<size_t>(kFewestForABox)) {
                const std::unique_ptr<QBoxSet> box(CellBox(cell));
                low = std::min(low, box->at(QBoxSet::LowerExtreme));
                high = std::max(high, box->at(QBoxSet::UpperExtreme));
            } else {
                for (double v : cell.semitones) low = std::min(low, v), high = std::max(high, v);
            }
        }
    }
    return RoundedRange(low, high);
}

std::pair<double, double> MeansRange(const ResultsSummary& summary) {
    double low = -1.0, high = 1.0;
    for (const CellSummary& cell : summary.cells) {
        if (cell.semitones.empty()) continue;
        const double half = cell.ciHalfWidth.value_or(0.0);
        low = std::min(low, cell.mean - half), high = std::max(high, cell.mean + half);
    }
    return RoundedRange(low, high);
}

namespace {

// A width's plot with a box per cell: the carriers as categories, evenly spaced as on the octave
// grid, so that the boxes, the points of sparse cells and the means share one x.
void BoxesAndMeans(QChart* chart, const ResultsSummary& summary, int d, const Style& style, ChartSvg* result) {
    auto* x = new QBarCategoryAxis;
    const bool column = style.medium == ChartMedium::Column;  // too narrow for 16000 under every box: 16k
    for (int f = 0; f < kGridSize; ++f) {
        const double hz = summary.carrierHz[f];
        x->append(QString::fromStdString(column && hz >= 1000.0 ? CFormat("%gk", hz / 1000.0) : CFormat("%g", hz)));
    }
    StyleAxis(x, QStringLiteral("carrier frequency (Hz)"), style);
    auto* y = ShiftAxis(SharedShiftRange(summary), style);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    Attach(chart, NoShiftLine(-0.5, kGridSize - 0.5), x, y);
    auto* boxes = new QBoxPlotSeries;
    boxes->setName(QStringLiteral("median and quartiles"));
    boxes->setBoxWidth(0.6);
    QScatterSeries* points = PointSeries();
    for (int f = 0; f < kGridSize; ++f) {
        const CellSummary& cell = summary.cells[CellIndex(f, d)];
        QBoxSet* box = nullptr;
        if (cell.semitones.size() >= static_cast<size_t>(kFewestForABox)) {
            box = CellBox(cell);
            box->setBrush(kParticipantGrey);
            box->setPen(QPen(QColor(60, 60, 60), 1.0));
        } else {
            box = new QBoxSet(0, 0, 0, 0, 0);  // keeps the boxes on their carriers; not drawn
            box->setBrush(Qt::NoBrush);
            box->setPen(Qt::NoPen);
            AppendPoints(
                cell, [f](double j) { return f + 0.3 * j; }, points);
        }
        boxes->append(box);
    }
    Attach(chart, boxes, x, y);
    if (points->count() > 0)
        Attach(chart, points, x, y);
    else
        delete points;
    const QColor colour(kWidthColours[d]);
    const int drawn = AttachMeans(
        chart, summary, d, [](int f) { return static_cast<double>(f); },
        [](const CellSummary& cell) { return cell.standardError; }, QStringLiteral("mean"),
        QStringLiteral("± 1 standard error"), true, Caps{false, 0.12}, colour, 5.0, x, y);  // the box shows round it
    result->seriesColours.push_back(kParticipantGrey.name().toStdString());
    if (drawn > 0) result->seriesColours.push_back(colour.name().toStdString());
}

// A width's plot with every match as a point, a little left of its carrier.
void PointsAndMeans(QChart* chart, const ResultsSummary& summary, int d, const Style& style, ChartSvg* result) {
    auto* x = LogAxis(QStringLiteral("carrier frequency (Hz)"), kLowestCarrierShown, kHighestCarrierShown, style);
    auto* y = ShiftAxis(SharedShiftRange(summary), style);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    Attach(chart, NoShiftLine(kLowestCarrierShown, kHighestCarrierShown), x, y);
    QScatterSeries* points = PointSeries();
    for (int f = 0; f < kGridSize; ++f) {
        const double hz = summary.carrierHz[f];
        AppendPoints(
            summary.cells[CellIndex(f, d)], [hz](double j) { return hz * std::pow(2.0, -0.2 + 0.16 * j); }, points);
    }
    Attach(chart, points, x, y);
    const QColor colour(kWidthColours[d]);
    // An error bar's caps span ±0.08 octaves.
    const int drawn = AttachMeans(
        chart, summary, d, [&summary](int f) { return summary.carrierHz[f]; },
        [](const CellSummary& cell) { return cell.standardError; }, QStringLiteral("mean"),
        QStringLiteral("± 1 standard error"), true, Caps{true, std::pow(2.0, 0.08)}, colour, 7.0, x, y);
    if (points->count() > 0) result->seriesColours.push_back(kParticipantGrey.name().toStdString());
    if (drawn > 0) result->seriesColours.push_back(colour.name().toStdString());
}

// Every width's means with their 95% intervals on one axis; xOf(f, d) places a cell.
template <typename XOf>
void AllMeans(QChart* chart, const ResultsSummary& summary, XOf xOf, Caps caps, QAbstractAxis* x, QAbstractAxis* y,
              const Style& style, ChartSvg* result) {
    for (int d = 0; d < kGridSize; ++d) {
        const QColor colour(kWidthColours[d]);
        const QString name =
            QString::fromStdString(style.medium == ChartMedium::Page ? CFormat("σ = %.3f ms", summary.widthMs[d])
                                                                     : CFormat("%.3g ms", summary.widthMs[d]));
        const int drawn = AttachMeans(
            chart, summary, d, [&xOf, d](int f) { return xOf(f, d); },
            [](const CellSummary& cell) { return cell.ciHalfWidth; }, name, name, false, caps, colour,
            style.medium == ChartMedium::Page ? 6.0 : 5.0, x, y);
        if (drawn > 0) result->seriesColours.push_back(colour.name().toStdString());
    }
}

}  // namespace

ChartSvg PitchShiftChart(const ResultsSummary& summary, int d, ChartMedium medium) {
    const Style style = StyleFor(medium, QSize(540, 380), 64.0);
    QChart* chart = NewChart(QString::fromStdString(CFormat("Envelope width σ = %.3f ms", summary.widthMs[d])), style);
    ChartSvg result;
    if (MostMatches(summary, d) >= static_cast<size_t>(kBoxFromMatches))
        BoxesAndMeans(chart, summary, d, style, &result);
    else
        PointsAndMeans(chart, summary, d, style, &result);
    if (medium == ChartMedium::Column) chart->legend()->hide();  // the caption tells grey from colour
    Render(chart, style, QStringLiteral("pitch%1-").arg(d), &result);
    return result;
}

ChartSvg AllWidthsChart(const ResultsSummary& summary, ChartMedium medium) {
    const Style style = StyleFor(medium, QSize(1084, 480), 95.0);
    QChart* chart = NewChart(medium == ChartMedium::Page
                                 ? QStringLiteral("Pitch shift of every width (mean ± 95% confidence interval)")
                                 : QStringLiteral("Every width (mean ± 95% CI)"),
                             style);
    auto* x = LogAxis(QStringLiteral("carrier frequency (Hz)"), kLowestCarrierShown, kHighestCarrierShown, style);
    auto* y = ShiftAxis(MeansRange(summary), style);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->legend()->setAlignment(Qt::AlignRight);
    Attach(chart, NoShiftLine(kLowestCarrierShown, kHighestCarrierShown), x, y);
    HideFromLegend(chart, chart->series().back());
    ChartSvg result;
    // The widths a little apart around each carrier, so that their intervals do not hide each other.
    AllMeans(
        chart, summary, [&summary](int f, int d) { return summary.carrierHz[f] * std::pow(2.0, 0.04 * (d - 3.5)); },
        Caps{true, std::pow(2.0, 0.02)}, x, y, style, &result);
    Render(chart, style, QStringLiteral("widths-"), &result);
    return result;
}

ChartSvg ShiftByCyclesChart(const ResultsSummary& summary, ChartMedium medium) {
    const Style style = StyleFor(medium, QSize(1084, 480), 95.0);
    QChart* chart = NewChart(medium == ChartMedium::Page
                                 ? QStringLiteral("Pitch shift against the carrier's cycles within the envelope")
                                 : QStringLiteral("Shift against cycles within σ"),
                             style);
    auto* x = LogAxis(medium == ChartMedium::Page ? QStringLiteral("carrier cycles within σ (carrier frequency × σ)")
                                                  : QStringLiteral("carrier cycles within σ"),
                      0.008, 320.0, style);
    auto* y = ShiftAxis(MeansRange(summary), style);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->legend()->setAlignment(Qt::AlignRight);
    Attach(chart, NoShiftLine(0.008, 320.0), x, y);
    HideFromLegend(chart, chart->series().back());
    ChartSvg result;
    AllMeans(
        chart, summary, [&summary](int f, int d) { return CarrierCycles(summary.carrierHz[f], summary.widthMs[d]); },
        Caps{true, std::pow(2.0, 0.06)}, x, y, style, &result);
    Render(chart, style, QStringLiteral("cycles-"), &result);
    return result;
}

ChartSvg RefusalChart(const ResultsSummary& summary, ChartMedium medium) {
    const Style style = StyleFor(medium, QSize(1084, 440), 90.0);
    const bool page = medium == ChartMedium::Page;
    QChart* chart = NewChart(page ? QStringLiteral("Refusals against the carrier's cycles within the envelope")
                                  : QStringLiteral("Refusals against cycles within σ"),
                             style);
    const auto [x, y] = ShareAxes(chart,
                                  page ? QStringLiteral("carrier cycles within σ (carrier frequency × σ)")
                                       : QStringLiteral("carrier cycles within σ"),
                                  0.008, 320.0, QStringLiteral("refusals (% of answers)"), style);
    ChartSvg result;
    for (int d = 0; d < kGridSize; ++d) {
        std::vector<std::optional<QPointF>> shares(kGridSize);
        for (int f = 0; f < kGridSize; ++f) {
            const auto share = summary.cells[CellIndex(f, d)].RefusalShare();
            if (share)
                shares[static_cast<size_t>(f)] =
                    QPointF(CarrierCycles(summary.carrierHz[f], summary.widthMs[d]), *share * 100.0);
        }
        const QString name =
            QString::fromStdString(medium == ChartMedium::Page ? CFormat("σ = %.3f ms", summary.widthMs[d])
                                                               : CFormat("%.3g ms", summary.widthMs[d]));
        if (AttachBrokenLine(chart, shares, name, QPen(QColor(kWidthColours[d]), 2.0), 6.0, x, y) > 0)
            result.seriesColours.push_back(kWidthColours[d]);
    }
    Render(chart, style, QStringLiteral("refusals-"), &result);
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

ChartSvg HearingLimitChart(const ResultsSummary& summary, ChartMedium medium) {
    ChartSvg result;
    if (summary.rangeTested == 0) return result;
    const Style style = StyleFor(medium, QSize(1084, 400), 75.0);
    QChart* chart = NewChart(summary.rangeTested == 1
                                 ? QStringLiteral("Hearing limits of 1 participant")
                                 : QStringLiteral("Hearing limits of %1 participants").arg(summary.rangeTested),
                             style);
    const auto [x, y] = ShareAxes(chart, QStringLiteral("hearing limit (Hz)"), 1.0, 30000.0,
                                  QStringLiteral("participants with a limit at or below (%)"), style);
    const QColor lowColour(0x1f, 0x77, 0xb4), highColour(0xd6, 0x27, 0x28);
    Attach(chart, Steps(summary.lowLimits.sorted, QStringLiteral("lower limit"), lowColour), x, y);
    Attach(chart, Steps(summary.highLimits.sorted, QStringLiteral("upper limit"), highColour), x, y);
    result.seriesColours = {lowColour.name().toStdString(), highColour.name().toStdString()};
    Render(chart, style, QStringLiteral("limits-"), &result);
    return result;
}
