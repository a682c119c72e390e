#pragma once
// The one place that speaks SQL: a session store over one Qt SQL connection, used only on the
// thread that opened it. The driver is a parameter ("QSQLITE" for the file beside the program's
// data, "QPSQL" for a lab's server); every statement binds its values. Only the opening of an
// SQLite file has SQLite-specific steps (its header, application_id, WAL, synchronous).

#include "store/ImportedProtocol.h"
#include "store/SessionEvents.h"
#include "store/SessionLease.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PreparedStatements;

struct StoreConnection {
    std::string driver = "QSQLITE";
    std::string database;  // the file for SQLite; the database name for PostgreSQL
    std::string host;      // PostgreSQL: a host or a socket folder
    int port = -1;
    std::string user;     // PostgreSQL: the password comes from the environment or a pgpass file
    std::string options;  // PostgreSQL: libpq's connection options, "name=value;name=value"
};

// The embedded store in a file.
inline StoreConnection SqliteFile(const std::string& path) {
    StoreConnection c;
    c.database = path;
    return c;
}

enum class StoreProblem {
    None,
    CannotOpen,    // the folder or file cannot be created, opened or written
    NotADatabase,  // a file that is not SQLite
    Foreign,       // SQLite, but another program's
    Damaged,       // ours, but failing its checks
    Newer,         // written by a newer program, whose schema this one does not know
    DiskFull,
};

// The newest open session worth continuing, for the start-up question.
struct ResumeCandidate {
    std::string id;
    int64_t startedAtMs = 0;
    std::string participant;
    int answers = 0;
    LeaseHolder holder;  // for a session another live program holds: that program
};

// One line of the list of sessions.
struct SessionSummary {
    std::string id;
    std::string participant;
    int64_t startedAtMs = 0;
    SessionState state = SessionState::Open;
    int answers = 0;           // cells answered; for an imported protocol its matched and refused cells
    std::string protocolPath;  // the last protocol saved (for an imported one, its file); empty when none
    std::string protocolDate;  // an imported protocol's date line
};

// What a write of a whole session or protocol did.
enum class WriteOutcome { Stored, Replaced, Unchanged, Failed };

class SessionStore {
public:
    explicit SessionStore(StoreConnection connection);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // Connects and checks what it finds: an empty file or database gets the schema, an older
    // schema is migrated in one transaction, anything else it refuses leaves untouched. With
    // quickCheck an SQLite file must also pass PRAGMA quick_check; it always must before a
    // migration. (quick_check reads the whole file: about 0.9 s for 1,000 sessions.)
    bool Open(bool quickCheck = true);
    // PRAGMA quick_check on an SQLite store; false with Problem() Damaged when it fails.
    bool QuickCheck();
    // Connects to a store that Open has already checked on another thread: no check, no change.
    bool Attach();
    // Disconnects without the checkpoint SQLite's close may make: for a connection whose -wal
    // file another program deleted, so that the pages it kept there never reach the file.
    void DetachWithoutCheckpoint();

    // Opens a store that exists already to read it (a file is never created here), without the
    // whole-file check. A file of the current version is read through a read-only connection, so
    // that a copy on a read-only medium can be read; an older one is migrated first, as by Open.
    bool OpenToRead();

    // False once a server's connection is gone (the server ended or was cut off): asked of the
    // server itself after a failure, as libpq may not have noticed yet.
    bool Connected();

    StoreProblem Problem() const { return m_problem; }
    const std::string& Reason() const { return m_reason; }  // the driver's or the check's words
    int FoundVersion() const { return m_foundVersion; }     // the version found by Open

    // Each write is one transaction. A durable one is synced to the disk before it returns
    // (SQLite: synchronous=FULL for that commit; otherwise NORMAL in WAL).
    // A new session is this program's: its row and its lease go in together.
    bool WriteSession(const SessionStart& start);
    bool WriteEvent(const std::string& sessionId, const LoggedEvent& logged, bool durable);
    // A finished session also gives up the older open sessions of its participant (a code, not
    // none) that no other live program holds.
    bool WriteEnd(const std::string& sessionId, const SessionEnded& end);
    // Gives the session up unless another live program holds it.
    bool WriteAbandoned(const std::string& sessionId);

    // The newest open session started at or after oldestStartMs (of `participant` only, when one
    // is given) that holds some progress (a counted sweep or an answer), still has a cell
    // neither answered nor excluded, and is not held by another live program. *held, when given,
    // gets the newest such session that one holds, when it is newer than the one offered.
    std::optional<ResumeCandidate> FindResumable(int64_t oldestStartMs, const std::string& participant = {},
                                                 std::optional<ResumeCandidate>* held = nullptr);
    // The newest session started at or after oldestStartMs, when it is finished (its last cell
    // answered) and no protocol was saved after its last answer.
    std::optional<ResumeCandidate> LastUnsavedSession(int64_t oldestStartMs);

    // The session becomes this program's, unless another live program holds it: then false with
    // *heldBy naming it (a failed query: false with *heldBy empty, Reason() says why).
    bool ClaimSession(const std::string& id, std::optional<LeaseHolder>* heldBy);
    // This program's lease on the session (taken again after a resume), and its heartbeat.
    bool TakeLease(const std::string& id);
    bool RenewLease(const std::string& id);
    // At a normal end: this program holds nothing any more.
    bool ReleaseLeases();
    std::optional<SessionLog> LoadSession(const std::string& id);

    // Every session, by start and then id; nullopt when the query fails (Reason() says why).
    std::optional<std::vector<SessionSummary>> ListSessions();

    // A protocol file taken in as a session of its own, in one transaction (synced to the disk
    // when durable). Unchanged when a file of the same SHA-256 is in the store already; then
    // *existingId names its session.
    WriteOutcome WriteImported(const ImportedProtocol& protocol, bool durable, std::string* existingId);
    std::optional<ImportedProtocol> LoadImported(const std::string& id);
    // Every write so far on the disk: after a batch of writes that were not durable.
    bool Sync();

    // A whole session of another store, in one transaction: Stored when it is new here, Unchanged
    // when this store holds it equal already, Replaced (every row of it) when it differs.
    WriteOutcome WriteCopy(const SessionLog& log);

    // A booth's record of what went to which server, so that the unsent ones can be sent later.
    bool RecordPush(const std::string& id, const std::string& target, SessionState state, int64_t atMs);
    // The sessions in one of `states` not recorded as pushed to `target` in the state they have now,
    // by start.
    std::optional<std::vector<std::string>> UnpushedSessions(const std::string& target,
                                                             const std::vector<SessionState>& states);

private:
    bool Connect(bool readOnly, bool immutable = false);
    void Disconnect();
    bool Check(bool quickCheck);  // reads only
    bool ReadVersion();           // sets m_foundVersion
    bool CheckSchemaShape();      // the objects are exactly those of m_foundVersion's steps
    bool KeepStoreId();           // gives an SQLite store its id once
    bool Prepare();               // creates, migrates or probes a checked store
    bool CreateOrMigrate();
    bool UseWriteAheadJournal();
    bool Fail(StoreProblem problem, const std::string& reason);
    bool Fail(const QSqlError& error);  // the problem and the words of a driver's error
    // One statement in a transaction of its own.
    bool WriteOne(const char* sql, std::initializer_list<QVariant> values);
    // The session's row: the one statement for a new, a copied and an imported session.
    bool InsertSessionRow(const SessionStart& start, const QVariant& endedAt, const QVariant& underruns,
                          const QVariant& state, QSqlError* error);
    bool SetDurable(bool durable);
    bool Exec(const char* sql);
    std::optional<std::string> PragmaText(const char* pragma);
    bool IsSqlite() const { return m_connection.driver == "QSQLITE"; }
    // Empty with *missing set when the store holds no such session, without it when a query failed.
    std::optional<SessionLog> ReadSession(const std::string& id, bool* missing);
    bool DeleteSession(const QString& id, QSqlError* error);
    // Another live program's lease on the session; *error set when the query failed.
    std::optional<LeaseHolder> LiveHolder(const std::string& id, QSqlError* error);
    bool TakeLease(const std::string& id, QSqlError* error);
    bool AbandonOlderOfParticipant(const std::string& sessionId, QSqlError* error);
    bool LockSessionRow(const QString& id, QSqlError* error);

    StoreConnection m_connection;
    std::string m_name;      // the Qt connection's name
    std::string m_openFile;  // the canonical path of the SQLite file while connected
    QSqlDatabase m_db;
    std::unique_ptr<PreparedStatements> m_statements;
    StoreProblem m_problem = StoreProblem::None;
    std::string m_reason;
    int m_foundVersion = 0;
    bool m_checked = false;
    std::optional<bool> m_durable;
};
