/*
 * Builds the results report as one HTML page, styles, plots and maps included, from a list of
 * participants. ReportHtml first condenses the list into a ResultsSummary, then appends the header
 * and one section after another to a single string. Plots and statistics read the summary, while
 * the maps and the data-quality rows go back to the participants themselves. A Figures object,
 * shared by the sections with plots or tables, decides whether tables and plots also become files
 * or the tables stay in the page as data links. Text from the data is escaped where it enters the
 * markup, while labels fixed in the code go in as they are.
 */
#include "results/ReportPage.h"

#include "results/ParticipantMap.h"
#include "results/ReportCharts.h"
#include "results/ResultsSummary.h"
#include "results/SummaryTables.h"
#include "record/CFormat.h"
#include "store/SessionTables.h"

#include <QBuffer>
#include <QDir>
#include <QUrl>

#include <algorithm>

namespace {

// The selectors here name the classes that the functions below write out, so a class has to be
// renamed in both places. The block rule is what lets the browser put off laying out long lists;
// without it the heights that Block guesses would have no effect.
const char kStyle[] = R"(
body{font-family:"DejaVu Sans",Verdana,sans-serif;margin:24px;color:#222;background:#fff;max-width:1312px}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:32px 0 8px;border-bottom:1px solid #bbb}
p{font-size:13px;line-height:1.45;max-width:1000px}
.charts{display:grid;grid-template-columns:repeat(2,540px);gap:18px 4px}
figure{margin:0}figure.chart svg{display:block}
table{border-collapse:collapse;font-size:12px;margin:6px 0}
td,th{padding:2px 7px;border-bottom:1px solid #e4e4e4;text-align:right;white-space:nowrap}
th{background:#f2f2f2;font-weight:600}.text{text-align:left}
.legend{font-size:13px}
.swatch{display:inline-block;width:11px;height:11px;border:1px solid #777;vertical-align:-1px;margin:0 3px 0 10px}
.scale{display:inline-block;width:242px;font-size:11px;vertical-align:top}
.scale img{display:block;width:240px;height:14px;image-rendering:pixelated;border:1px solid #777}
.ticks{display:flex;justify-content:space-between}
.maps{display:flex;flex-wrap:wrap;gap:6px 8px;margin-top:10px}
.block{content-visibility:auto}
figure.map{width:70px;font-size:10px;text-align:center}
figure.map i{display:block;width:64px;height:64px;margin:0 auto;image-rendering:pixelated;border:1px solid #888}
figure.map figcaption{overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.none{color:#888;font-style:italic;font-weight:400}
p.csv{font-size:12px;margin:2px 0 0}
table.quality{font-size:11px;width:1312px;table-layout:fixed;margin:0}
table.quality th{white-space:normal;vertical-align:bottom}
table.quality td,table.quality th{padding:2px 4px}table.quality td{overflow-wrap:anywhere}
table.quality td.text{white-space:normal}
)";

// Replaces the five characters with a meaning in markup, so that the result can stand both between
// tags and inside a quoted attribute. It must be applied once: a second pass would escape the
// ampersands that the first one wrote.
std::string Html(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Going byte by byte does no harm to UTF-8, because no byte of a multi-byte character equals
    // one of these ASCII characters.
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// The leading space lets calls be chained straight after a tag's name or after another attribute.
// The value goes through NumberText and not through the rounding used for the visible cells.
std::string Attribute(const char* name, double value) {
    return std::string(" ") + name + "=\"" + NumberText(value) + "\"";
}

// The text goes in as it stands, so callers pass anything that comes from the data through Html
// first. Without a class the cell keeps the right alignment that the style gives to table cells.
std::string Cell(const std::string& text, const char* cls = nullptr) {
    return cls ? "<td class=\"" + std::string(cls) + "\">" + text + "</td>" : "<td>" + text + "</td>";
}

// Three decimals, so 1.5 reads "σ = 1.500 ms".
std::string WidthLabel(double widthMs) { return CFormat("σ = %.3f ms", widthMs); }

// A file the results came from, as seen from where the command runs.
std::string ShownPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return path;  // already relative, or a server's URL
    // Seen from /data/study, the file /data/study/a/p1 is shown as a/p1 and /data/other/p2 as
    // ../other/p2. The result therefore changes with the directory the command is started in.
    return QDir::current().relativeFilePath(QString::fromStdString(path)).toStdString();
}

// "1 participant", "2 participants".
std::string Participants(size_t n) { return std::to_string(n) + (n == 1 ? " participant" : " participants"); }

// A participant as the page names them: the code, or the session for a session recorded without one.
std::string ParticipantName(const ParticipantResults& p) {
    // The name comes back unescaped; both users, Header and MapSection, wrap it in Html.
    return p.participant.empty() ? "session " + p.sessionId : p.participant;
}

// Writes everything up to the end of the opening paragraph and leaves the body element open;
// ReportHtml closes it after the last section. The map style is passed in because it has to stand
// in the head, long before the maps themselves.
std::string Header(const std::vector<ParticipantResults>& participants, const ResultsSummary& s,
                   const std::string& mapStyle) {
    // What is not a protocol file counts as a session below: 5 participants with 2 protocol files
    // read "3 from sessions, 2 from protocol files".
    const auto fromFiles = std::count_if(participants.begin(), participants.end(), [](const ParticipantResults& p) {
        return p.source == ResultsSource::ProtocolFile;
    });
    // A single participant is named in the title. With a code it reads "participant" and the code;
    // without one that word is dropped, since ParticipantName already starts with "session". The
    // name is escaped here, so the title can be used twice below, for the window and for the
    // heading.
    const std::string title =
        participants.size() == 1
            ? "Sonivex results: " + (participants.front().participant.empty() ? std::string() : "participant ") +
                  Html(ParticipantName(participants.front()))
            : "Sonivex results: " + Participants(participants.size());
    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                       "</title>\n<style>" + kStyle + mapStyle + "</style>\n</head>\n<body>\n<h1>" + title +
                       "</h1>\n<p>";
    text += Participants(participants.size()) + ": " +
            std::to_string(participants.size() - static_cast<size_t>(fromFiles)) + " from sessions, " +
            std::to_string(fromFiles) + " from protocol files. ";
    // The first and last entries are printed as the ends of the grid, so both lists must be
    // non-empty and in order.
    text += CFormat("Stimulus grid: carriers %g to %g Hz, envelope widths σ %.3f to %.3f ms. ", s.carrierHz.front(),
                    s.carrierHz.back(), s.widthMs.front(), s.widthMs.back());
    // Each link's target is the id of a section's heading further down; renaming an id there
    // breaks the link here.
    text +=
        "Sections: <a href=\"#widths\">every width</a> · <a href=\"#pitch\">pitch shift</a> · <a href=\"#refusals\">refusals</a> · "
        "<a href=\"#limits\">hearing limits</a> · <a href=\"#maps\">participants' maps</a> · "
        "<a href=\"#quality\">data quality</a>.</p>\n";
    return text;
}

// Where the page's tables and plots also go as files, when they do.
class Figures {
public:
    // A null pointer means that no files are wanted. Otherwise entries are added to the caller's
    // object, which has to outlive this one.
    explicit Figures(ReportFigures* files) : m_files(files) {}

    // The link to a table's CSV: a file beside the figures, or the CSV itself as a data link.
    std::string TableLink(const std::string& name, const Table& table) {
        // The same CSV text serves both ways, so the numbers behind the link do not depend on
        // whether files are written.
        const std::string csv = TableCsv(table);
        std::string href;
        if (m_files != nullptr) {
            m_files->files.emplace_back(name + ".csv", csv);
            // An empty link stands for the page's own folder, which makes the address
            // "./cells.csv" for the table named cells.
            const QString folder = m_files->link.empty() ? QStringLiteral(".") : QString::fromStdString(m_files->link);
            // The folder is percent-encoded except for its slashes, so that a space, a quote or a
            // "#" in it cannot end the address early: "my figures" gives "my%20figures/cells.csv".
            // The name is added unencoded, so it has to stay plain letters, digits and hyphens, as
            // the names used below are.
            href = QString::fromUtf8(QUrl::toPercentEncoding(folder, "/")).toStdString() + "/" + name + ".csv";
        } else {
            // The whole table is encoded into the address, so the page can be passed on alone and
            // still offer the download. Commas and line breaks are encoded along with the rest.
            href = "data:text/csv;charset=utf-8," + QUrl::toPercentEncoding(QString::fromStdString(csv)).toStdString();
        }
        return "<p class=\"csv\"><a href=\"" + href + "\" download=\"" + name + ".csv\">" + name +
               ".csv</a>: the table's numbers</p>\n";
    }

    // The plot as figure files, drawn anew for the column.
    template <typename Draw>
    void Plot(const std::string& name, Draw draw) {
        // Leaves before calling draw, so a report without files does not pay for drawing each plot
        // a second time.
        if (m_files == nullptr) return;
        const ChartSvg chart = draw(ChartMedium::Column);
        // A chart with nothing to show comes back with an empty svg, as the hearing limits do when
        // nobody has completed the range test. Neither of the two files is then added.
        if (chart.svg.empty()) return;
        m_files->files.emplace_back(name + ".svg", chart.svg);
        QByteArray png;
        // The image is encoded in memory through a buffer that writes into the byte array. The
        // buffer refers to the array, which is therefore declared first and outlives it. Copying
        // into a string keeps the zero bytes of the PNG, since the length goes along.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        chart.png.save(&buffer, "PNG");
        m_files->files.emplace_back(name + ".png", png.toStdString());
    }

private:
    // Borrowed, not owned; null when the report is the page alone.
    ReportFigures* m_files;
};

// Joins the colours with single spaces, as in "#112233 #445566", for the data attribute of a
// figure. A chart without any series that has points gives an empty string.
std::string SeriesColours(const ChartSvg& chart) {
    std::string colours;
    for (const std::string& c : chart.seriesColours) colours += (colours.empty() ? "" : " ") + c;
    return colours;
}

// One row per carrier for the width with index d. Besides the rounded text, each row carries its
// values in data attributes, so that a script can read them without parsing the visible cells.
std::string PitchTable(const ResultsSummary& s, int d) {
    std::string text =
        "<table class=\"numbers\"><thead><tr><th>carrier (Hz)</th><th>n</th><th>mean (semitones)</th>"
        "<th>± standard error</th></tr></thead><tbody>\n";
    for (int f = 0; f < kGridSize; ++f) {
        const CellSummary& cell = s.cells[CellIndex(f, d)];
        // A cell without matches has no meaningful mean. Its row is kept with n = 0, but the
        // mean's attribute is left out and a dash is shown, so that it cannot be mistaken for a
        // mean of 0.00. The standard error is tested by itself, because it is optional in its own
        // right.
        const bool any = !cell.semitones.empty();
        text += "<tr" + Attribute("data-width-ms", s.widthMs[d]) + Attribute("data-carrier-hz", s.carrierHz[f]) +
                " data-n=\"" + std::to_string(cell.semitones.size()) + "\"" +
                (any ? Attribute("data-mean", cell.mean) : std::string()) +
                (cell.standardError ? Attribute("data-se", *cell.standardError) : std::string()) + ">";
        text += Cell(CFormat("%g", s.carrierHz[f])) + Cell(std::to_string(cell.semitones.size())) +
                Cell(any ? CFormat("%.2f", cell.mean) : "—") +
                Cell(cell.standardError ? CFormat("%.2f", *cell.standardError) : "—") + "</tr>\n";
    }
    return text + "</tbody></table>\n";
}

// Every width on one axis, against the carrier and against the cycles within σ.
std::string WidthsSection(const ResultsSummary& s, Figures& figures) {
    // These are the page's versions; the two calls below draw the charts anew for the column. The
    // lambdas may hold the summary by reference because Plot calls them before it returns.
    const ChartSvg widths = AllWidthsChart(s), cycles = ShiftByCyclesChart(s);
    figures.Plot("all-widths", [&s](ChartMedium m) { return AllWidthsChart(s, m); });
    figures.Plot("shift-by-cycles", [&s](ChartMedium m) { return ShiftByCyclesChart(s, m); });
    return "<h2 id=\"widths\">Every width on one axis</h2>\n<p>The mean pitch shift of every envelope width σ, with "
           "the 95% confidence interval of the mean (Student's t with n − 1 degrees of freedom; none below n = 2), "
           "against carrier frequency and against the carrier's cycles within σ. Where the widths fall onto one "
           "curve against the cycles, the shift depends on the cycles alone. Each width is drawn a little apart "
           "around its carrier.</p>\n<figure class=\"chart\" id=\"widths-plot\" data-series-colors=\"" +
           SeriesColours(widths) + "\">\n" + widths.svg +
           "\n</figure>\n<figure class=\"chart\" id=\"cycles-plot\" "
           "data-series-colors=\"" +
           SeriesColours(cycles) + "\">\n" + cycles.svg + "\n</figure>\n" +
           figures.TableLink("cells", CellSummaryTable(s));
}

// Puts one figure per width into a two-column layout, each with its plot, its table and a link to
// a CSV of that width alone. The thresholds in the explanation come from the constants the charts
// are documented with, so the wording follows when those change.
std::string PitchSection(const ResultsSummary& s, Figures& figures) {
    std::string text =
        "<h2 id=\"pitch\">Pitch shift by envelope width</h2>\n<p>One plot per envelope width σ, all on the same "
        "shift axis. Grey: each participant's match in semitones from the carrier (12 log<sub>2</sub> of matched "
        "over carrier frequency), drawn see-through a little left of its carrier and spread a little so that equal "
        "matches stay apart; where a cell has " +
        std::to_string(kBoxFromMatches) +
        " matches or more, a box per cell instead (median, quartiles, whiskers to "
        "the furthest match within 1.5 interquartile ranges; cells with fewer than " +
        std::to_string(kFewestForABox) +
        " matches show their points). In colour: the mean over the participants who matched the cell, with "
        "± 1 standard error (the sample standard deviation over √n). Refused, excluded and untested cells are left "
        "out; the tables give n.</p>\n<div class=\"charts\">\n";
    for (int d = 0; d < kGridSize; ++d) {
        const ChartSvg chart = PitchShiftChart(s, d);
        // File names count the widths from 1, but the figure's id below counts from 0: the first
        // width has the file name "pitch-width-1" and the id "pitch-0".
        const std::string name = "pitch-width-" + std::to_string(d + 1);
        figures.Plot(name, [&s, d](ChartMedium m) { return PitchShiftChart(s, d, m); });
        text += "<figure class=\"chart\" id=\"pitch-" + std::to_string(d) + "\" data-series-colors=\"" +
                SeriesColours(chart) + "\">\n" + chart.svg + "\n" + PitchTable(s, d) +
                figures.TableLink(name, CellSummaryTable(s, d)) + "</figure>\n";
    }
    return text + "</div>\n";
}

// Rows are widths and columns carriers, as in the protocol; each cell gives the refusals in per
// cent of the answers, the cycles within σ and the counts.
std::string RefusalTable(const ResultsSummary& s) {
    std::string text = "<table class=\"numbers\"><thead><tr><th class=\"text\">refusals (%) · cycles</th>";
    for (int f = 0; f < kGridSize; ++f) text += "<th>" + CFormat("%g Hz", s.carrierHz[f]) + "</th>";
    text += "</tr></thead><tbody>\n";
    // The outer loop runs over widths and the inner one over carriers, the reverse of the argument
    // order of CellIndex, which takes the carrier first.
    for (int d = 0; d < kGridSize; ++d) {
        text += "<tr><th class=\"text\">" + WidthLabel(s.widthMs[d]) + "</th>";
        for (int f = 0; f < kGridSize; ++f) {
            const CellSummary& cell = s.cells[CellIndex(f, d)];
            const double cycles = CarrierCycles(s.carrierHz[f], s.widthMs[d]);
            // There is no share when nobody has answered the cell; it then shows a dash and has no
            // share attribute. Otherwise the attribute holds the fraction and the text the per
            // cent: 3 refusals in 12 answers give 0.25 and "25.0".
            const auto share = cell.RefusalShare();
            // Excluded and untested cells are not answers, so a cell can have fewer answers than
            // there are participants.
            const int answered = cell.matched + cell.refused;
            text += "<td" + Attribute("data-width-ms", s.widthMs[d]) + Attribute("data-carrier-hz", s.carrierHz[f]) +
                    Attribute("data-cycles", cycles) + " data-refused=\"" + std::to_string(cell.refused) +
                    "\" data-answered=\"" + std::to_string(answered) + "\"" +
                    (share ? Attribute("data-share", *share) : std::string()) + " title=\"" +
                    std::to_string(cell.refused) + " of " + std::to_string(answered) + " answers\">" +
                    (share ? CFormat("%.1f", *share * 100.0) : "—") + " · " + CFormat("%.3g", cycles) + "</td>";
        }
        text += "</tr>\n";
    }
    return text + "</tbody></table>\n";
}

// The CSV linked here is built by the same call as the one in WidthsSection, with all widths in
// it, and is offered under a second name so that it sits beside this plot.
std::string RefusalSection(const ResultsSummary& s, Figures& figures) {
    const ChartSvg chart = RefusalChart(s);
    figures.Plot("refusals", [&s](ChartMedium m) { return RefusalChart(s, m); });
    return "<h2 id=\"refusals\">Refusals against carrier cycles</h2>\n<p>The share of refusals among the answered "
           "cells (matched or refused) of all participants, against the number of carrier periods within one "
           "standard deviation σ of the Gaussian envelope: carrier frequency × σ. Excluded and untested cells are "
           "left out. A protocol file cannot tell a refused cell from one not yet answered: both count as "
           "refused.</p>\n<figure class=\"chart\" id=\"refusals-plot\" data-series-colors=\"" +
           SeriesColours(chart) + "\">\n" + chart.svg + "\n" + RefusalTable(s) +
           figures.TableLink("refusals", CellSummaryTable(s)) + "</figure>\n";
}

// Needs at least one limit, because it reads the first and the last element; LimitSection returns
// before it gets here when nobody was tested. The list must be in ascending order for those two to
// be the lowest and the highest. The name is written unescaped, so it has to be a fixed label.
std::string SpreadRow(const char* name, const SpreadSummary& spread) {
    const std::vector<double>& v = spread.sorted;
    return std::string("<tr data-limit=\"") + name + "\" data-n=\"" + std::to_string(v.size()) + "\"" +
           Attribute("data-min", v.front()) + Attribute("data-q1", spread.q1) +
           Attribute("data-median", spread.median) + Attribute("data-q3", spread.q3) + Attribute("data-max", v.back()) +
           ">" + Cell(name, "text") + Cell(std::to_string(v.size())) + Cell(CFormat("%.6g", v.front())) +
           Cell(CFormat("%.6g", spread.q1)) + Cell(CFormat("%.6g", spread.median)) + Cell(CFormat("%.6g", spread.q3)) +
           Cell(CFormat("%.6g", v.back())) + "</tr>\n";
}

std::string LimitSection(const ResultsSummary& s, Figures& figures) {
    std::string text = "<h2 id=\"limits\">Hearing limits</h2>\n";
    const ChartSvg chart = HearingLimitChart(s);
    // Can be called ahead of the check for an empty chart, because Plot makes the same check and
    // then adds no files.
    figures.Plot("hearing-limits", [&s](ChartMedium m) { return HearingLimitChart(s, m); });
    // The heading is kept even without data, so that the link in the page's header still has a
    // target. Leaving here also keeps SpreadRow from being called with empty lists.
    if (chart.svg.empty()) return text + "<p class=\"none\">No participant has completed the hearing-range test.</p>\n";
    text +=
        "<p>For each frequency, the share of participants whose lower or upper hearing limit lies at or below "
        "it. " +
        std::to_string(s.rangeTested) + " of " + Participants(static_cast<size_t>(s.participants)) +
        (s.rangeTested == 1 ? " has" : " have") +
        " completed the hearing-range test. Quartiles interpolate linearly between the "
        "sorted limits.</p>\n<figure class=\"chart\" id=\"limits-plot\" data-series-colors=\"" +
        SeriesColours(chart) + "\">\n" + chart.svg +
        "\n<table class=\"numbers\"><thead><tr><th class=\"text\">limit</th><th>n</th><th>lowest (Hz)</th>"
        "<th>lower quartile</th><th>median</th><th>upper quartile</th><th>highest</th></tr></thead><tbody>\n" +
        SpreadRow("lower", s.lowLimits) + SpreadRow("upper", s.highLimits) + "</tbody></table>\n" +
        figures.TableLink("hearing-limits", HearingLimitTable(s)) + "</figure>\n";
    return text;
}

// The colour's name has the form "#rrggbb", which the style attribute takes directly. The label is
// not escaped and is meant for fixed words.
std::string Swatch(const QColor& colour, const char* label) {
    return "<span class=\"swatch\" style=\"background:" + colour.name().toStdString() + "\"></span>" + label;
}

// Long lists come in blocks that the browser lays out only when they are scrolled into view.
constexpr size_t kBlockSize = 500;

// Opens the block of `items` more items of `kind`, guessing its height until it is laid out.
std::string Block(const char* kind, size_t items, double itemHeight) {
    // The height is only a placeholder that keeps the scroll bar about right: 500 maps at 7 pixels
    // each reserve 3500 pixels. With "auto" the browser uses the height it last laid out once it
    // has one. The element is left open for the caller to close.
    return CFormat("<div class=\"block %s\" style=\"contain-intrinsic-size:auto %.0fpx\">\n", kind,
                   static_cast<double>(items) * itemHeight);
}

// Has to agree with the 64 pixels that the style gives the map element, and to be a multiple of
// kGridSize, since MapStyle divides the two as integers. With a remainder the scaled maps would be
// narrower than the steps MapSection moves by, and later maps would show parts of their
// neighbours.
constexpr int kMapPixels = 64;      // a map's width and height on the page
constexpr double kMapHeight = 7.0;  // a line of about 13 maps of 90 pixels, per map

// The sheet of every participant's map, shown piece by piece as the maps' background.
std::string MapStyle(const std::vector<ParticipantResults>& participants) {
    // All maps share this one image, so it is embedded once in the style and not once per
    // participant. The sheet is enlarged by the pixels per grid cell, and the style's pixelated
    // rendering keeps the cells' edges sharp.
    const QImage sheet = MapSheetImage(participants);
    const int scale = kMapPixels / kGridSize;
    return CFormat("figure.map i{background-size:%dpx %dpx;background-image:url(", sheet.width() * scale,
                   sheet.height() * scale) +
           PngDataUri(sheet) + ")}\n";
}

// Must get the same participants in the same order as MapStyle, because a map is found on the
// sheet by its index alone. The tick labels of the colour scale are fixed text, so they have to be
// changed together with the range that the scale image covers.
std::string MapSection(const std::vector<ParticipantResults>& participants, const ResultsSummary& s) {
    std::string text =
        "<h2 id=\"maps\">Each participant's grid</h2>\n<p>One map per participant: columns are the carriers, " +
        CFormat(
            "%g Hz on the left to %g Hz on the right; rows are the widths, σ %.3f ms on top to %.3f ms at the "
            "bottom",
            s.carrierHz.front(), s.carrierHz.back(), s.widthMs.front(), s.widthMs.back()) +
        ", as in the protocol's tables. A matched cell's colour is its pitch shift:</p>\n<div class=\"legend\">"
        "<span class=\"scale\"><img alt=\"colour scale of the pitch shift\" src=\"" +
        PngDataUri(ShiftScaleImage()) +
        "\"><span class=\"ticks\"><span>−6</span><span>−3</span><span>0</span><span>+3</span><span>+6</span></span></span> "
        "semitones "
        "(beyond ±6 as ±6)" +
        Swatch(AnswerColour(CellAnswer::Refused), "refused") + Swatch(AnswerColour(CellAnswer::Excluded), "excluded") +
        Swatch(AnswerColour(CellAnswer::Untested), "untested") + "</div>\n";
    // A rough guess of 200 bytes per map, to spare repeated copying as the string grows; a wrong
    // guess costs time or memory but does not change the result.
    text.reserve(text.size() + participants.size() * 200);
    // With fewer participants than the sheet's full width, the sheet is taken to have just that
    // many columns. This must match how MapSheetImage lays it out, row by row.
    const int columns = std::min(static_cast<int>(participants.size()), kMapSheetColumns);
    for (size_t i = 0; i < participants.size(); ++i) {
        // A new block starts at every 500th map and closes the one before it. With 1200
        // participants the blocks start at 0, 500 and 1000 and hold 500, 500 and 200 maps; the
        // last is closed after the loop.
        if (i % kBlockSize == 0)
            text +=
                (i > 0 ? "</div>\n" : "") + Block("maps", std::min(kBlockSize, participants.size() - i), kMapHeight);
        const ParticipantResults& p = participants[i];
        const std::string name = Html(ParticipantName(p));
        const int index = static_cast<int>(i);
        // Moving the background left and up by whole maps brings the right one into view. On a
        // sheet 10 columns wide, index 23 is in column 3 of row 2, counted from 0, and is shifted
        // by -192 and -128 pixels.
        text += "<figure class=\"map\"><i role=\"img\" aria-label=\"map of " + name + "\" style=\"" +
                CFormat("background-position:-%dpx -%dpx", index % columns * kMapPixels, index / columns * kMapPixels) +
                "\"></i><figcaption title=\"";
        text += name;
        text += " · " + Html(p.sessionId) + "\">";
        text += name;
        text += "</figcaption></figure>\n";
    }
    return text + "</div>\n";
}

// A missing value gives an empty cell, while a recorded zero is shown as "0", so the two stay
// distinguishable.
std::string Optional(const std::optional<int>& value) { return value ? std::to_string(*value) : std::string(); }

// Takes the times of all cells that have one, whatever the answer was, and gives nothing when
// there are none, as for protocol files.
std::optional<double> MedianResponseMs(const ParticipantResults& p) {
    std::vector<double> times;
    for (const ResultsCell& cell : p.cells)
        if (cell.responseMs) times.push_back(*cell.responseMs);
    if (times.empty()) return std::nullopt;
    // The quantile is taken from sorted values: 900, 400 and 500 become 400, 500 and 900, with the
    // median 500.
    std::sort(times.begin(), times.end());
    return Quantile(times, 0.5);
}

// The data-quality table's columns have fixed widths, so that its blocks line up and none needs
// the others laid out.
std::string QualityColumns() {
    // One width for each of the 18 columns, in the order of the headings and cells in
    // QualitySection. They add up to 1312 pixels, the width the style sets for the table, so a
    // change to one column has to be balanced in another or made in the style too.
    static const int widths[] = {72, 154, 90, 76, 84, 56, 52, 60, 60, 64, 136, 80, 64, 66, 46, 40, 56, 56};
    std::string columns = "<colgroup>";
    for (int width : widths) columns += "<col style=\"width:" + std::to_string(width) + "px\">";
    return columns + "</colgroup>";
}

constexpr double kQualityRowHeight = 31.0;  // a session id takes two lines

// The sound server's sink, its rate and the latency it reported, as far as they are known.
std::string SoundServer(const SessionQuality& q) {
    // The result is ready for the page, with the sink's name already escaped, so QualitySection
    // does not escape it again.
    std::string text = q.sink ? Html(*q.sink) : std::string();
    // Puts the separator only between parts that are there: a rate and a latency without a sink
    // give "48000 Hz · 21.3 ms", with no dot in front.
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " · ") + part; };
    if (q.sinkRateHz) add(CFormat("%g Hz", *q.sinkRateHz));
    if (q.serverLatencyMs) add(CFormat("%.1f ms", *q.serverLatencyMs));
    return text;
}

std::string Calibration(const SessionQuality& q) {
    // Level and date are independent of each other, so either may stand alone. As in SoundServer,
    // the text from the data is escaped here and not by the caller.
    std::string text = q.calibrationDbSpl ? CFormat("%.1f dB SPL", *q.calibrationDbSpl) : std::string();
    if (q.calibrationDate) text += (text.empty() ? "" : " ") + Html(*q.calibrationDate);
    return text;
}

std::string Peaks(const SessionQuality& q) {
    // With neither peak the cell stays empty; with one of them a dash holds the other's place, as
    // in "71.5 / —", so that it stays clear which of the two was recorded.
    if (!q.pipPeakDbSpl && !q.tonePeakDbSpl) return {};
    const auto level = [](const std::optional<double>& v) { return v ? CFormat("%.1f", *v) : std::string("—"); };
    return level(q.pipPeakDbSpl) + " / " + level(q.tonePeakDbSpl);
}

// The data-quality table's numbers and texts, one row per participant, for its CSV.
Table QualityTable(const std::vector<ParticipantResults>& participants) {
    Table table;
    // The names and the values of each row below are matched by position alone, so a column has to
    // be added to both at the same place. Values that the page joins in one cell, such as sink,
    // rate and latency, have columns of their own here.
    table.header = {"participant",
                    "session",
                    "from",
                    "date",
                    "low_limit_hz",
                    "high_limit_hz",
                    "matched",
                    "refused",
                    "excluded",
                    "untested",
                    "device",
                    "sink",
                    "sink_rate_hz",
                    "server_latency_ms",
                    "calibration_db_spl",
                    "calibration_date",
                    "pip_peak_db_spl",
                    "tone_peak_db_spl",
                    "underruns",
                    "breaks",
                    "gaps",
                    "resumed",
                    "median_response_ms"};
    // An absent value becomes an empty field and not a zero. The lambda is generic because it has
    // to take optional whole numbers as well as optional doubles.
    const auto number = [](const auto& value) { return value ? Field(static_cast<double>(*value)) : Field(); };
    const auto text = [](const std::optional<std::string>& value) { return value ? Field(*value) : Field(); };
    for (const ParticipantResults& p : participants) {
        // Counted by the numeric value of the answer, so the values of CellAnswer have to stay
        // within 0 to 3; a further kind of answer needs a larger array here and in QualitySection.
        int counts[4] = {};
        for (const ResultsCell& cell : p.cells) ++counts[static_cast<int>(cell.answer)];
        const SessionQuality& q = p.quality;
        // Texts are handed over without Html, since they go into a CSV and not into markup.
        table.rows.push_back({p.participant,
                              p.sessionId,
                              ShownPath(p.origin),
                              IsoDay(p.date),
                              p.lowLimitHz,
                              p.highLimitHz,
                              double(counts[static_cast<int>(CellAnswer::Matched)]),
                              double(counts[static_cast<int>(CellAnswer::Refused)]),
                              double(counts[static_cast<int>(CellAnswer::Excluded)]),
                              double(counts[static_cast<int>(CellAnswer::Untested)]),
                              text(q.device),
                              text(q.sink),
                              number(q.sinkRateHz),
                              number(q.serverLatencyMs),
                              number(q.calibrationDbSpl),
                              text(q.calibrationDate),
                              number(q.pipPeakDbSpl),
                              number(q.tonePeakDbSpl),
                              number(q.underruns),
                              number(q.breaks),
                              number(q.gaps),
                              number(q.resumes),
                              number(MedianResponseMs(p))});
    }
    return table;
}

std::string QualitySection(const std::vector<ParticipantResults>& participants, Figures& figures) {
    // The headings come before the rows, yet they say whether a column holds anything, so the
    // participants are gone through once beforehand. What counts is that a value is present: an
    // underrun count of 0 marks the column as recorded.
    bool device = false, sound = false, calibration = false, peaks = false, underruns = false, breaks = false,
         gaps = false, resumes = false, responses = false;
    for (const ParticipantResults& p : participants) {
        const SessionQuality& q = p.quality;
        device = device || q.device;
        sound = sound || q.sink || q.sinkRateHz || q.serverLatencyMs;
        calibration = calibration || q.calibrationDbSpl || q.calibrationDate;
        peaks = peaks || q.pipPeakDbSpl || q.tonePeakDbSpl;
        underruns = underruns || q.underruns;
        breaks = breaks || q.breaks;
        gaps = gaps || q.gaps;
        resumes = resumes || q.resumes;
        // Once one participant with a response time has been found, the median is no longer
        // computed in this pass.
        responses = responses || MedianResponseMs(p);
    }
    const auto heading = [](const char* name, bool any, bool text = false) {
        return std::string("<th") + (text ? " class=\"text\"" : "") + ">" + name +
               (any ? "" : "<br><span class=\"none\">none recorded</span>") + "</th>";
    };
    // The headings form a table of their own, closed at once, and each block of rows below is
    // another table. They line up because all of them start with the same fixed columns.
    std::string text =
        "<h2 id=\"quality\">Data quality</h2>\n<p>One row per participant. The device is the sound output the "
        "session played through; the sound server its sink, the sink's rate and the latency the server reported; "
        "the calibration the level of the reference in force and its date, and the peaks the loudest pip and "
        "matching tone as played by it. Underruns are the device's count at the end, breaks the times the sound "
        "stopped mid-study, gaps the dry spells the sound server saw. Protocol files record none of these, nor "
        "resumed sessions or response times; a column that no participant's data holds says so. Refused counts "
        "a protocol's unanswered cells too.</p>\n"
        "<table class=\"quality\">" +
        QualityColumns() +
        "<thead><tr><th class=\"text\">participant</th>"
        "<th class=\"text\">session</th><th class=\"text\">from</th><th class=\"text\">date</th>"
        "<th>hearing limits (Hz)</th><th>matched</th><th>refused</th><th>excluded</th><th>untested</th>" +
        heading("device", device, true) + heading("sound server", sound, true) +
        heading("calibration", calibration, true) + heading("peak pip / tone (dB SPL)", peaks) +
        heading("underruns", underruns) + heading("breaks", breaks) + heading("gaps", gaps) +
        heading("resumed", resumes) + heading("response (ms, median)", responses) + "</tr></thead></table>\n";
    text.reserve(text.size() + participants.size() * 400);
    for (size_t i = 0; i < participants.size(); ++i) {
        // Blocks of 500 rows as for the maps, but each has to open and close a whole table, since
        // a block element cannot stand between the rows of one.
        if (i % kBlockSize == 0) {
            if (i > 0) text += "</tbody></table></div>\n";
            text += Block("rows", std::min(kBlockSize, participants.size() - i), kQualityRowHeight) +
                    "<table class=\"quality\">" + QualityColumns() + "<tbody>\n";
        }
        const ParticipantResults& p = participants[i];
        int counts[4] = {};
        for (const ResultsCell& cell : p.cells) ++counts[static_cast<int>(cell.answer)];
        const auto median = MedianResponseMs(p);
        // The cells must follow the order of the headings above. Texts straight from the
        // participant are escaped here; the sound server and calibration texts arrive escaped from
        // their own functions.
        text += "<tr>" + Cell(Html(p.participant), "text") + Cell(Html(p.sessionId), "text") +
                Cell(Html(ShownPath(p.origin)), "text") + Cell(Html(IsoDay(p.date)), "text") +
                Cell(CFormat("%.2f – %.0f", p.lowLimitHz, p.highLimitHz)) +
                Cell(std::to_string(counts[static_cast<int>(CellAnswer::Matched)])) +
                Cell(std::to_string(counts[static_cast<int>(CellAnswer::Refused)])) +
                Cell(std::to_string(counts[static_cast<int>(CellAnswer::Excluded)])) +
                Cell(std::to_string(counts[static_cast<int>(CellAnswer::Untested)])) +
                Cell(Html(p.quality.device.value_or("")), "text") + Cell(SoundServer(p.quality), "text") +
                Cell(Calibration(p.quality), "text") + Cell(Peaks(p.quality)) + Cell(Optional(p.quality.underruns)) +
                Cell(Optional(p.quality.breaks)) + Cell(Optional(p.quality.gaps)) + Cell(Optional(p.quality.resumes)) +
                Cell(median ? CFormat("%.0f", *median) : "") + "</tr>\n";
    }
    // Closes the last block, which the loop leaves open, and puts the link to the CSV below the
    // whole table.
    return text + "</tbody></table></div>\n" + figures.TableLink("data-quality", QualityTable(participants));
}

}  // namespace

// Returns false when the results cannot be summarised, with the reason left to SummariseResults.
// By then neither the page nor the files have been touched. The files may be null, but the page
// pointer must not be, as it is written without a check.
bool ReportHtml(const std::vector<ParticipantResults>& participants, std::string* html, std::string* error,
                ReportFigures* files) {
    ResultsSummary summary;
    if (!SummariseResults(participants, &summary, error)) return false;
    // One object for all sections, so the files gather in the order in which the sections are
    // built. They are added to what the caller's list already holds.
    Figures figures(files);
    std::string page = Header(participants, summary, MapStyle(participants));
    page += WidthsSection(summary, figures);
    page += PitchSection(summary, figures);
    page += RefusalSection(summary, figures);
    page += LimitSection(summary, figures);
    page += MapSection(participants, summary);
    page += QualitySection(participants, figures);
    page += "</body>\n</html>\n";
    *html = std::move(page);
    return true;
}
