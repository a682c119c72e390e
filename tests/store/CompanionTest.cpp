// The companion files' content: the trials table and the session's facts, from a whole
// simulated study and from one cut in the middle of a trial.
#include "protocol/ProtocolText.h"
#include "store/CompanionFiles.h"
#include "store/SessionRecorder.h"
#include "store/SessionTables.h"

#include "tests/store/SimulatedStudy.h"
#include "tests/store/StoreTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>

namespace {

// Checks the CSV table and the JSON text made from a session log against the simulated study
// behind it. The fixture's Study feeds a simulated study into a recorder and returns the
// recorder's log, whole or cut short by a budget of events. The tests hand that log to TrialsCsv
// or SessionJson; ParseCsv splits the table back into rows, and Qt's parser reads the JSON. The
// naming of companion files is tested apart, without a study.
std::vector<std::vector<std::string>> ParseCsv(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote, so "x ""y""" reads as x
            // "y". This case has to come before the closing quote, or the first of the pair would
            // end the field.
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            // Only CR followed by LF ends a row, and the LF is skipped by hand. A lone CR or LF
            // stays in the field as text, as does a line end inside quotes, which the first branch
            // takes.
            field.clear();
        } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Rows are stored only at a CRLF, so text after the last one would be missing from the result;
    // it is reported here.
    EXPECT_TRUE(row.empty() && field.empty()) << "the last line ends without CRLF";
    return rows;
}

class CompanionTest : public ::testing::Test {
protected:
    // A whole study recorded with a clock that moves 100 ms per event; `budget` cuts it short.
    SessionLog Study(size_t budget, StudyRecord* record = nullptr) {
        RecorderOptions options;
        // Each reading moves the time on, so no two are equal. The time belongs to the fixture,
        // and a second study in the same test goes on from where the first stopped.
        options.clock = [this] { return now += 100; };
        SessionRecorder recorder(StoreConnection{}, options);
        SimulatedStudy study([&](SessionEvent e) {
            // Only events the study itself sends use up the budget; the session's start and the
            // two facts recorded below do not. At zero the event is dropped and false tells the
            // study so. SIZE_MAX is in effect no limit.
            if (budget == 0) return false;
            --budget;
            recorder.Record(std::move(e));
            return true;
        });
        // The study is started before the session's start is filled in, because the number of
        // draws is read from its generator. The seed given here and the one stored below must be
        // the same.
        study.Start(17);
        SessionStart start;
        start.seed = 17;
        // The quotes have to be escaped in JSON, and the space that ends the next name must come
        // through untrimmed.
        start.participant = "Участник, \"семь\"";
        start.researcherNameDative = "Ивановой Марии Петровне ";
        start.draws = study.random.DrawsSinceSeed();
        start.reportedLatencyMs = 20.5;
        recorder.BeginSession(start);
        // One fact carries a number and the other only text, so that the JSON has to show the
        // first as a number and the second as a string.
        recorder.Record(SessionFact{0, "sink_rate_hz", "", 48000.0});
        recorder.Record(SessionFact{0, "sink_name", "Встроенное аудио", std::nullopt});
        study.Run();
        // A study that did not finish gets neither a protocol save nor an end, so its log stays
        // that of an open session.
        if (study.Finished()) {
            recorder.Record(ProtocolSaved{0, "/tmp/нет/П.xls", false, "No such file or directory"});
            recorder.EndSession(11, true);
        }
        if (record) *record = study.record;
        return recorder.Log();
    }
    // Milliseconds since the Unix epoch: 2026-12-23T04:26:40.000Z.
    int64_t now = 1798000000000;
};

TEST_F(CompanionTest, TheTrialsCsvHoldsEveryCellWithItsStatusAndTheValuesOfTheRecord) {
    StudyRecord record;
    const SessionLog log = Study(SIZE_MAX, &record);
    const auto rows = ParseCsv(TrialsCsv(log));
    // The header and one row for each of the 64 cells.
    ASSERT_EQ(rows.size(), 65u);
    const std::vector<std::string>& header = rows[0];
    auto column = [&](const char* name) {
        const auto found = std::find(header.begin(), header.end(), name);
        EXPECT_NE(found, header.end()) << name;
        return static_cast<size_t>(found - header.begin());
    };
    int counts[5] = {};
    for (int cell = 0; cell < kCellCount; ++cell) {
        SCOPED_TRACE(cell);
        const auto& row = rows[cell + 1];
        ASSERT_EQ(row.size(), header.size());
        EXPECT_EQ(Number(row[column("cell")]), cell);
        // Eight widths follow one another for each carrier, so cell 10 has carrier 1 and width 2.
        EXPECT_EQ(Number(row[column("carrier_hz")]), record.m_dPipHz[cell / 8]);
        EXPECT_EQ(Number(row[column("sigma_ms")]), record.m_dPipSigma[cell % 8] * 1000.0);
        EXPECT_EQ(Number(row[column("pip_samples")]), record.m_nPipSamples[cell % 8]);
        const ResultCell& result = record.m_Cells[cell];
        counts[result.nStatus] += 1;
        const std::string& status = row[column("status")];
        if (result.nStatus == CELL_EXCLUDED) {
            EXPECT_EQ(status, "excluded");
            EXPECT_EQ(row[column("order_index")], "");
            continue;
        }
        EXPECT_EQ(status, result.nStatus == CELL_MATCHED ? "matched" : "refused");
        if (result.nStatus == CELL_MATCHED) {
            // Shortest round-trip text: the value itself, not a rounded one.
            EXPECT_EQ(Number(row[column("matched_hz")]), result.dValue);
            // The comparison is exact, so the expected value keeps this form with two logarithms;
            // log2 could differ in the last bit.
            EXPECT_EQ(Number(row[column("semitones")]),
                      12.0 * std::log(result.dValue / record.m_dPipHz[cell / 8]) / std::log(2.0));
        } else {
            EXPECT_EQ(row[column("matched_hz")], "");
        }
        EXPECT_GE(Number(row[column("order_index")]), 0);
        EXPECT_GE(Number(row[column("pip_plays")]), 1);
        // Times after the presentation: the first pip one step (100 ms) later.
        EXPECT_EQ(row[column("pip_times_ms")].substr(0, 3), "100");
        EXPECT_GT(Number(row[column("response_ms")]), 0);
        EXPECT_EQ(row[column("answered_at")].back(), 'Z');
    }
    // Two carriers are excluded with all eight widths, which makes 16 and leaves 48 of the 64
    // cells to be answered.
    EXPECT_EQ(counts[CELL_EXCLUDED], 16);
    EXPECT_EQ(counts[CELL_MATCHED] + counts[CELL_REFUSED], 48);
    EXPECT_GT(counts[CELL_REFUSED], 0);
}

TEST_F(CompanionTest, AnUnfinishedSessionListsTheTrialUnderWayAsUntested) {
    // The first study is run only to learn how many events a whole one has. Half that number must
    // cut the second inside a trial, or no trial would be under way for the last check.
    const SessionLog whole = Study(SIZE_MAX);
    const SessionLog cut = Study(whole.events.size() / 2);
    const auto rows = ParseCsv(TrialsCsv(cut));
    ASSERT_EQ(rows.size(), 65u);
    // Column positions counted from 0; a column added before any of these shifts its number.
    const size_t status = 6, order = 7, answered = 21;
    int untested = 0, underWay = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
        if (rows[r][status] != "untested") continue;
        ++untested;
        // A place in the order without an answer marks the trial that was presented when the study
        // was cut. Other untested cells have no place yet.
        if (!rows[r][order].empty()) {
            ++underWay;
            EXPECT_EQ(rows[r][answered], "");
        }
    }
    EXPECT_GT(untested, 1);
    EXPECT_EQ(underWay, 1);
}

TEST_F(CompanionTest, TheSessionJsonHoldsTheFactsAsTypedValues) {
    const SessionLog log = Study(SIZE_MAX);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(SessionJson(log)), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o["session_id"].toString().toStdString(), log.start.id);
    EXPECT_EQ(o["participant"].toString(), QString("Участник, \"семь\""));
    EXPECT_EQ(o["researcher_name_dative"].toString(), QString("Ивановой Марии Петровне "));
    EXPECT_EQ(o["seed"].toDouble(), 17.0);
    EXPECT_EQ(o["reported_latency_ms"].toDouble(), 20.5);
    EXPECT_EQ(o["underruns"].toDouble(), 11.0);
    EXPECT_EQ(o["state"].toString(), "finished");
    // This comes to about 167.33 Hz. The excluded 125 Hz carrier lies below it, and 16000 Hz lies
    // above the high limit of 13000.
    EXPECT_DOUBLE_EQ(o["mean_low_hz"].toDouble(), 1.0 + 40.0 * 499.0 / 120.0);
    EXPECT_EQ(o["mean_high_hz"].toDouble(), 13000.0);
    EXPECT_EQ(o["excluded_carriers_hz"].toString(), "125 16000");
    EXPECT_EQ(o["cells_excluded"].toDouble(), 16.0);
    // The fixture's starting time plus the clock's first step of 100 ms.
    EXPECT_EQ(o["started_at"].toString().toStdString(), "2026-12-23T04:26:40.100Z");
    EXPECT_TRUE(o["host_api"].isString());
    EXPECT_EQ(o["facts"].toObject()["sink_rate_hz"].toDouble(), 48000.0);
    EXPECT_EQ(o["facts"].toObject()["sink_name"].toString(), QString("Встроенное аудио"));

    const QJsonArray sweeps = o["sweeps"].toArray();
    ASSERT_EQ(sweeps.size(), 3);  // the time-out, then the two counted
    EXPECT_EQ(sweeps[0].toObject()["stopped_by"].toString(), "timeout");
    // A sweep that ran out of time found no limit, and that must show as null, not as a frequency
    // of 0.
    EXPECT_TRUE(sweeps[0].toObject()["limit_hz"].isNull());
    EXPECT_EQ(sweeps[1].toObject()["stopped_by"].toString(), "key");
    EXPECT_TRUE(sweeps[2].toObject()["limit_hz"].isDouble());
    const QJsonArray saves = o["protocol_saves"].toArray();
    // A save that failed is listed too, with its path and ok set to false.
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].toObject()["path"].toString(), QString("/tmp/нет/П.xls"));
    EXPECT_FALSE(saves[0].toObject()["ok"].toBool());
}

// An .xls ending in either case gives way to the suffix. A name that ends otherwise is kept whole
// with the suffix added, even when .xls stands in its middle.
TEST(CompanionPath, ReplacesTheProtocolsExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/lab/Иванов.xls", "/home/lab/Иванов.trials.csv"},
        {"P-07.XLS", "P-07.trials.csv"},
        {"notes.txt", "notes.txt.trials.csv"},
        {"a.xls.bak", "a.xls.bak.trials.csv"},
    };
    for (auto [protocol, expected] : cases) EXPECT_EQ(CompanionPath(protocol, kTrialsSuffix), expected);
    EXPECT_EQ(CompanionPath("P.xls", kWorkbookSuffix), "P.xlsx");
}

}  // namespace
