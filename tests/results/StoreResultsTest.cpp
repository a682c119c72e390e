// A session's results read from the store: what the study's record held at its end, with the
// response times of its answers and the facts of how it ran.
#include "results/StoreResults.h"
#include "record/CFormat.h"
#include "store/SessionStore.h"

#include "tests/store/StudyStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>

namespace {

// Records one study into a temporary SQLite file while keeping the study's own record in memory,
// then reads the session back through LoadResults and compares the two. The in-memory record is
// the truth for frequencies, widths and cell answers; response times are checked against a second
// reading, the stored event log. The recording comes first, because the store is opened only for
// reading afterwards. One walk over the grid checks the cells and counts them by kind, and the
// facts of the run are compared last.
TEST(StoreResults, ASessionReadsAsTheStudysRecordWithItsResponseTimesAndFacts) {
    QTemporaryDir folder;
    const StoreConnection connection = SqliteFile(folder.filePath("store.sqlite").toStdString());
    int64_t clock = 1798000000000;
    StudyPlan plan{"Участник 7", 11, StudyPlan::Finished, /*resumed=*/true, /*underruns=*/4, SoundFacts(2)};
    StudyRecord record;
    const std::string id = RecordStudy(connection, plan, &clock, &record);

    SessionStore store(connection);
    ASSERT_TRUE(store.OpenToRead()) << store.Reason();
    const auto sessions = store.ListSessions();
    // An empty optional stops the test here before its size is asked for, and front() below needs
    // the one session.
    ASSERT_TRUE(sessions && sessions->size() == 1);
    ParticipantResults r;
    std::string error;
    ASSERT_TRUE(LoadResults(store, sessions->front(), "booth", &r, &error)) << error;

    EXPECT_EQ(r.participant, "Участник 7");
    EXPECT_EQ(r.sessionId, id);
    EXPECT_EQ(r.source, ResultsSource::Session);
    EXPECT_EQ(r.lowLimitHz, record.m_dMeanLowHz);
    EXPECT_EQ(r.highLimitHz, record.m_dMeanHighHz);
    // Two limits left at zero would also be equal, so the comparison above needs this to mean
    // anything.
    ASSERT_GT(r.lowLimitHz, 0.0);
    std::map<int, int64_t> responses;  // by cell, from the answers as stored
    const SessionLog log = *store.LoadSession(id);
    // An answer stored without a response time goes in as -1, which cannot pass below, where the
    // time must equal this value and also exceed 0.
    for (const LoggedEvent& e : log.events)
        if (const auto* a = std::get_if<TrialAnswered>(&e.event)) responses[a->cell] = a->responseMs.value_or(-1);
    int matched = 0, refused = 0, excluded = 0;
    for (int f = 0; f < kGridSize; ++f) {
        // The grid as the protocol prints it: sessions and protocol files pool into the same widths.
        EXPECT_EQ(r.carrierHz[f], record.m_dPipHz[f]);
        // Sigma is in seconds and the width in milliseconds: 0.01256637061 becomes 12.56637061 and
        // is compared as the text 12.566371.
        EXPECT_EQ(CFormat("%.6f", r.widthMs[f]), CFormat("%.6f", record.m_dPipSigma[f] * 1000.0));
        // Equal text does not show that the width itself was rounded. Printed and read back,
        // 12.566371 gives the same double, while an unrounded 12.56637061 would come back changed
        // and fail.
        const std::string printed = CFormat("%.6f", r.widthMs[f]);
        double value = 0.0;
        std::from_chars(printed.data(), printed.data() + printed.size(), value);
        EXPECT_EQ(r.widthMs[f], value);
        for (int d = 0; d < kGridSize; ++d) {
            const ResultCell& truth = record.m_Cells[CellIndex(f, d)];
            const ResultsCell& cell = r.cells[CellIndex(f, d)];
            SCOPED_TRACE(testing::Message() << "cell " << f << "," << d);
            switch (truth.nStatus) {
                case CELL_MATCHED:
                    ++matched;
                    EXPECT_EQ(cell.answer, CellAnswer::Matched);
                    EXPECT_EQ(cell.matchedHz, truth.dValue);
                    // An octave is 12 semitones, so 250 Hz matched to a 125 Hz carrier gives 12.
                    // The tolerance leaves room for another order of floating-point steps.
                    EXPECT_NEAR(cell.semitones, 12.0 * std::log2(truth.dValue / record.m_dPipHz[f]), 1e-9);
                    break;
                case CELL_REFUSED:
                    ++refused;
                    EXPECT_EQ(cell.answer, CellAnswer::Refused);
                    break;
                case CELL_EXCLUDED:
                    ++excluded;
                    EXPECT_EQ(cell.answer, CellAnswer::Excluded);
                    break;
                default: ADD_FAILURE() << "the study left a cell untested";
            }
            if (truth.nStatus == CELL_EXCLUDED) {
                EXPECT_FALSE(cell.responseMs);
            } else {
                ASSERT_TRUE(cell.responseMs);
                // A cell with no stored answer makes at() throw, so it fails the test instead of
                // being compared with a default 0.
                EXPECT_EQ(*cell.responseMs, static_cast<double>(responses.at(CellIndex(f, d))));
                EXPECT_GT(*cell.responseMs, 0.0);
            }
        }
    }
    // Without at least one cell of each kind, the matched and refused branches above would have
    // checked nothing.
    EXPECT_GT(matched, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(excluded, 16);

    const SessionQuality& q = r.quality;
    EXPECT_EQ(q.device, "pulse");
    EXPECT_EQ(q.underruns, 4);
    EXPECT_EQ(q.resumes, 1);
    EXPECT_EQ(q.breaks, 0);
    EXPECT_EQ(q.gaps, 2);
    EXPECT_EQ(q.sink, "sonivex_booth_2");
    EXPECT_EQ(q.sinkRateHz, 96000.0);
    EXPECT_EQ(q.serverLatencyMs, 31.0);
    EXPECT_EQ(q.calibrationDbSpl, 94.0);
    EXPECT_EQ(q.calibrationDate, "2026-12-03");
    EXPECT_EQ(q.pipPeakDbSpl, 78.5);
    EXPECT_EQ(q.tonePeakDbSpl, 72.5);
}

}  // namespace
