// A store file a stranger may have altered: a schema with objects the program never makes, a
// write-ahead journal of another store beside it, and a store on a read-only medium. Valid stores
// are made through the program's own code, then altered with SQL or by copying files.
#include "store/SessionStore.h"
#include "store/StoreSchema.h"

#include "tests/store/StoreTestSupport.h"
#include "tests/store/StudyStore.h"

#include <QSqlDatabase>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class HostileFile : public StoreFolder {
protected:
    // A store holding one finished session; its id.
    std::string MakeStore(const std::string& path, const std::string& participant, int seed) {
        return RecordStudy(SqliteFile(path), StudyPlan{participant, seed, StudyPlan::Finished, false, 0, {}}, &m_clock);
    }
    int64_t m_clock = 1798000000000;
};

TEST_F(HostileFile, ASchemaWithAnythingTheStepsNeverMakeIsRefusedUntouched) {
    struct Case {
        const char* object;
        const char* sql;
        const char* reason;
    };
    const Case cases[] = {
        {"a trigger that drops every answer",
         "CREATE TRIGGER keep_nothing AFTER INSERT ON answers BEGIN DELETE FROM answers; END",
         "an object the program never makes: trigger keep_nothing"},
        {"a view", "CREATE VIEW sessions_seen AS SELECT id FROM sessions",
         "an object the program never makes: view sessions_seen"},
        {"an index", "CREATE INDEX answers_by_cell ON answers (cell)",
         "an object the program never makes: index answers_by_cell"},
        {"a table", "CREATE TABLE notes (text TEXT)", "an object the program never makes: table notes"},
        {"a column", "ALTER TABLE answers ADD COLUMN extra INTEGER",
         "the table answers is not as the program makes it"},
        {"a table made otherwise",
         "DROP TABLE protocol_saves;\nCREATE TABLE protocol_saves (session_id TEXT, seq BIGINT, at_ms BIGINT, path TEXT,"
         " ok INTEGER, reason TEXT)",
         "the table protocol_saves is not as the program makes it"},
        {"an index gone", "DROP INDEX sessions_by_state_and_start",
         "the index sessions_by_state_and_start is not as the program makes it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const std::string path = Path("tampered.sqlite");
        fs::remove(path);
        MakeStore(path, "P-1", 3);
        RunSql(path, c.sql);
        const std::string before = FileBytes(path);
        for (const bool toRead : {false, true}) {
            SessionStore store(SqliteFile(path));
            EXPECT_FALSE(toRead ? store.OpenToRead() : store.Open());
            EXPECT_EQ(store.Problem(), StoreProblem::Damaged);
            EXPECT_EQ(store.Reason(), c.reason);
        }
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_TRUE(!fs::exists(path + "-wal") || fs::file_size(path + "-wal") == 0) << fs::file_size(path + "-wal");
    }
    // The statistics SQLite itself keeps (a lab may run ANALYZE on a copy) are not ours to refuse.
    const std::string path = Path("analyzed.sqlite");
    MakeStore(path, "P-2", 4);
    RunSql(path, "ANALYZE");
    SessionStore store(SqliteFile(path));
    EXPECT_TRUE(store.Open()) << store.Reason();
}

TEST_F(HostileFile, AForeignWriteAheadJournalBesideAStoreIsRefusedAndItsOwnIsFoldedIn) {
    const std::string ours = Path("ours.sqlite"), theirs = Path("theirs.sqlite");
    const std::string ourId = MakeStore(ours, "P-1", 5);
    MakeStore(theirs, "P-2", 6);
    // Another participant's study written into their store, whose journal is still there: a
    // connection holds the store open while the files are copied, as after a power cut.
    const std::string theirsCopy = Path("theirs-copy.sqlite");
    std::string theirJournal;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "hold-open");
        db.setDatabaseName(QString::fromStdString(theirs));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("PRAGMA wal_autocheckpoint = 0");
        QSqlQuery(db).exec("SELECT COUNT(*) FROM sessions");
        MakeStore(theirs, "P-3", 7);
        ASSERT_TRUE(fs::exists(theirs + "-wal"));
        theirJournal = FileBytes(theirs + "-wal");
        fs::copy_file(theirs, theirsCopy);
        db.close();
    }
    QSqlDatabase::removeDatabase("hold-open");
    ASSERT_GT(theirJournal.size(), 32u);

    // Beside our store: refused, and the file and the journal left as they are.
    WriteBytes(ours + "-wal", theirJournal);
    const std::string before = FileBytes(ours);
    for (const bool toRead : {false, true}) {
        SessionStore store(SqliteFile(ours));
        EXPECT_FALSE(toRead ? store.OpenToRead() : store.Open());
        EXPECT_EQ(store.Problem(), StoreProblem::Damaged);
        EXPECT_EQ(store.Reason(),
                  "its write-ahead journal (" + ours + "-wal) is another store's: it holds another store id");
    }
    EXPECT_EQ(FileBytes(ours), before);
    EXPECT_EQ(FileBytes(ours + "-wal"), theirJournal);

    // Beside the copy of its own store: it belongs, and its session is there.
    WriteBytes(theirsCopy + "-wal", theirJournal);
    SessionStore copy(SqliteFile(theirsCopy));
    ASSERT_TRUE(copy.OpenToRead()) << copy.Reason();
    const auto sessions = copy.ListSessions();
    ASSERT_TRUE(sessions);
    EXPECT_EQ(sessions->size(), 2u);

    // Our store without the stranger's journal is ours again.
    fs::remove(ours + "-wal");
    SessionStore store(SqliteFile(ours));
    ASSERT_TRUE(store.Open()) << store.Reason();
    EXPECT_TRUE(store.LoadSession(ourId));
}

TEST_F(HostileFile, AStoreOnAReadOnlyMediumIsReadWithoutTheJournalsSharedMemory) {
    // A tmpfs remounted read-only stands for a CD or a write-protected stick: the tests run as root,
    // who may write a file whatever its mode bits, but not on a read-only mount.
    MountTiny("size=4m");
    if (HasFatalFailure()) return;
    const std::string path = Path("sessions.sqlite");
    const std::string id = MakeStore(path, "P-1", 8);
    ASSERT_FALSE(fs::exists(path + "-shm"));
    RemountReadOnly("size=4m");
    if (HasFatalFailure()) return;
    SessionStore store(SqliteFile(path));
    ASSERT_TRUE(store.OpenToRead()) << store.Reason();
    const auto sessions = store.ListSessions();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 1u);
    EXPECT_EQ(sessions->front().id, id);
    EXPECT_TRUE(store.LoadSession(id));
}

}  // namespace
