// A whole session copied from one store to another in one transaction, as a push does: stored
// once, replaced when it has moved on, and the record of what went where.
#include "store/SessionStore.h"

#include "tests/store/StoreTestSupport.h"
#include "tests/store/StudyStore.h"

namespace {

// Writes sessions and an imported protocol into SQLite stores and checks both the reported outcome
// and what is read back. A session goes from the booth's store to the lab's twice while unfinished
// and once more after a recorder has completed it. The booth's record of pushes then decides
// whether the session still counts as unsent. The protocol is written under two paths and must end
// up as one entry.
ImportedProtocol SomeProtocol() {
    ImportedProtocol p;
    p.sessionId = "protocol-0123456789abcdef";
    // Padded to 64 characters, the length of a SHA-256 in hexadecimal.
    p.sha256 = "0123456789abcdef" + std::string(48, '0');
    p.sourcePath = "/lab/Участник.xls";
    p.participant = "Участник";
    p.date = "2011.05.17";
    p.lowLimitHz = 31.25;
    p.highLimitHz = 15032.0;
    for (int i = 0; i < kGridSize; ++i) {
        // Carriers double from 125 Hz while the widths halve, so the first two pairs are 125 with
        // 12.566371 and 250 with 6.2831855.
        p.carrierHz[i] = 125.0 * (1 << i);
        p.widthMs[i] = 12.566371 / (1 << i);
    }
    // 131.2 Hz over the 125 Hz carrier is 12 * log2(1.0496), or about 0.84 semitones.
    p.cells[0] = {CELL_MATCHED, 131.2, 0.84};
    p.cells[1] = {CELL_REFUSED, 0.0, 0.0};
    p.cells[63] = {CELL_EXCLUDED, 0.0, 0.0};
    return p;
}

class Copy : public StoreFolder {
protected:
    // A failed opening is reported but the store is still returned, since gtest's ASSERT macros
    // need a function returning void.
    std::unique_ptr<SessionStore> Open(const char* name) {
        auto store = std::make_unique<SessionStore>(SqliteFile(Path(name)));
        EXPECT_TRUE(store->Open()) << store->Reason();
        return store;
    }
};

TEST_F(Copy, ASessionIsStoredOnceAndReplacedWholeWhenItHasMovedOn) {
    int64_t clock = 1798000000000;
    const std::string id = RecordStudy(SqliteFile(Path("booth.sqlite")),
                                       StudyPlan{"P-1", 2, StudyPlan::Unfinished, false, 0, SoundFacts(0)}, &clock);
    auto booth = Open("booth.sqlite");
    auto lab = Open("lab.sqlite");
    const SessionLog half = *booth->LoadSession(id);
    EXPECT_EQ(lab->WriteCopy(half), WriteOutcome::Stored);
    EXPECT_EQ(lab->WriteCopy(half), WriteOutcome::Unchanged);
    EXPECT_EQ(*lab->LoadSession(id), half);

    // The booth continues it to the end: the lab's copy is replaced, with no row left of the old.
    booth.reset();
    {
        // The block ends the recorder's life before the booth's store is opened again.
        SessionRecorder recorder(SqliteFile(Path("booth.sqlite")));
        recorder.ContinueSession(half, "1.0");
        SimulatedStudy study([&](SessionEvent e) {
            recorder.Record(std::move(e));
            return true;
        });
        // The study resumes from the same log that the recorder continues, so the new events
        // follow those already stored. Run is not called if Resume fails.
        ASSERT_TRUE(study.Resume(half) && study.Run());
        recorder.EndSession(1, true);
        // Everything must have reached the store before the whole session is loaded from it below.
        ASSERT_TRUE(recorder.Flush());
    }
    booth = Open("booth.sqlite");
    const SessionLog whole = *booth->LoadSession(id);
    ASSERT_EQ(whole.state, SessionState::Finished);
    EXPECT_EQ(lab->WriteCopy(whole), WriteOutcome::Replaced);
    EXPECT_EQ(*lab->LoadSession(id), whole);
    // Leftover rows might not show in a loaded session, so the tables are counted as well. Both
    // stores hold this one session, so the counts must agree.
    for (const char* table : {"answers", "trials", "trial_events", "sweeps", "session_facts", "resumes"}) {
        const std::string count = std::string("SELECT COUNT(*) FROM ") + table;
        EXPECT_EQ(QueryColumn(Path("lab.sqlite"), count), QueryColumn(Path("booth.sqlite"), count)) << table;
    }

    // Pushed and recorded: no longer unsent, until its state changes.
    EXPECT_EQ(*booth->UnpushedSessions("postgresql://lab/study", {SessionState::Finished}),
              std::vector<std::string>{id});
    ASSERT_TRUE(booth->RecordPush(id, "postgresql://lab/study", SessionState::Finished, clock));
    EXPECT_TRUE(booth->UnpushedSessions("postgresql://lab/study", {SessionState::Finished})->empty());
    // Pushes are recorded for each destination, so a push to the lab leaves the session unsent
    // elsewhere.
    EXPECT_EQ(*booth->UnpushedSessions("postgresql://other/study", {SessionState::Finished}),
              std::vector<std::string>{id});
    // This records the push as made while the session was still open. The booth holds it as
    // finished, and that difference makes it unsent again.
    ASSERT_TRUE(booth->RecordPush(id, "postgresql://lab/study", SessionState::Open, clock));
    EXPECT_EQ(*booth->UnpushedSessions("postgresql://lab/study", {SessionState::Finished}),
              std::vector<std::string>{id});
}

TEST_F(Copy, AProtocolIsImportedOnceByItsHashAndReadBackAsStored) {
    auto store = Open("lab.sqlite");
    const ImportedProtocol p = SomeProtocol();
    std::string existing;
    EXPECT_EQ(store->WriteImported(p, true, &existing), WriteOutcome::Stored);
    ImportedProtocol renamed = p;  // the same bytes under another name
    renamed.sourcePath = "/lab/copy.xls";
    // The second write adds nothing and hands back the id of the entry already there.
    EXPECT_EQ(store->WriteImported(renamed, true, &existing), WriteOutcome::Unchanged);
    EXPECT_EQ(existing, p.sessionId);
    EXPECT_EQ(*store->LoadImported(p.sessionId), p);
    const auto listed = *store->ListSessions();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].state, SessionState::Imported);
    // The matched and the refused cell count as answers; the excluded one does not.
    EXPECT_EQ(listed[0].answers, 2);
    // The path of the first import stays; the second one did not replace it.
    EXPECT_EQ(listed[0].protocolPath, "/lab/Участник.xls");
    EXPECT_EQ(store->LoadSession(p.sessionId)->state, SessionState::Imported);
}

}  // namespace
