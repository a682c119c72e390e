// The page as a reader meets it: who a session without a code is, paths and dates as written
// by hand, counts in good English, and a mean line that never joins across a cell without data.
#include "results/ProtocolReader.h"
#include "results/ReportPage.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QApplication& OffscreenApplication() {
    static int argc = 1;
    static char name[] = "report_page_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

ParticipantResults WorkedExample() {
    ParticipantResults r;
    ProtocolFault fault;
    EXPECT_TRUE(ReadProtocolFile(std::string(RESULTS_TEST_DATA) + "/worked_example.xls", &r, &fault)) << fault.what;
    return r;
}

std::string Page(const std::vector<ParticipantResults>& participants) {
    OffscreenApplication();
    std::string html, error;
    EXPECT_TRUE(ReportHtml(participants, &html, &error)) << error;
    return html;
}

TEST(ReportPage, ASessionWithoutACodeIsNamedByItsSessionAndPathsAndDatesReadAsWritten) {
    ParticipantResults r = WorkedExample();
    r.participant.clear();
    r.sessionId = "3f2a9c1e";
    r.origin = QDir::current().filePath("booth/P-07.xls").toStdString();
    const std::string html = Page({r});
    EXPECT_NE(html.find("<title>Sonivex results: session 3f2a9c1e</title>"), std::string::npos);
    EXPECT_NE(html.find("<p>1 participant: 0 from sessions, 1 from protocol files."), std::string::npos);
    EXPECT_EQ(html.find("1 participants"), std::string::npos);
    EXPECT_NE(html.find(">session 3f2a9c1e</figcaption>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"text\">booth/P-07.xls</td><td class=\"text\">2011-05-17</td>"), std::string::npos);
    EXPECT_EQ(html.find(r.origin), std::string::npos) << "the absolute path is shown";

    // Codes stay exactly as given, escaped for the page only.
    r.participant = "P-07";
    EXPECT_NE(Page({r}).find("<title>Sonivex results: participant P-07</title>"), std::string::npos);
}

TEST(ReportPage, TheMeanLineBreaksWhereACellHasNoMatch) {
    // The worked example matched 125, 500, 2000, 4000 and 8000 Hz under the widest envelope and
    // refused 250 and 1000 Hz: the mean's line joins 2000 to 4000 and 4000 to 8000 only (Qt
    // draws a line of n points as n - 1 segments); 125 and 500 Hz stand alone as markers.
    const std::string html = Page({WorkedExample()});
    const size_t start = html.find("id=\"pitch-0\""), end = html.find("</svg>", start);
    ASSERT_NE(start, std::string::npos);
    const QString svg = QString::fromStdString(html.substr(start, end - start));
    int segments = 0;
    const QRegularExpression meanGroup(QStringLiteral("<g[^>]*stroke=\"#1f77b4\"[^>]*>(.*?)</g>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& group : meanGroup.globalMatch(svg))
        segments += static_cast<int>(group.captured(1).count(QStringLiteral("<polyline")));
    EXPECT_EQ(segments, 2);
}

}  // namespace
