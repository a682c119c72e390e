#include "store/SessionStore.h"

#include "store/JournalCheck.h"
#include "store/SchemaShape.h"
#include "store/ParticipantCode.h"
#include "store/ServerNotices.h"
#include "store/StoreSchema.h"
#include "store/StoreSql.h"
#include "store/StoredSession.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace {

int PopCount(unsigned bits) {
    int n = 0;
    for (; bits != 0; bits &= bits - 1) ++n;
    return n;
}

// The tables the steps up to `version` create.
QStringList TablesOfVersion(int version) {
    QStringList names;
    for (const SchemaStep& step : SchemaSteps()) {
        if (step.version > version) break;
        for (const char* sql : step.statements) {
            const QString text = QString::fromLatin1(sql);
            if (!text.startsWith("CREATE TABLE ")) continue;
            names << text.section(' ', 2, 2);
        }
    }
    return names;
}

std::atomic<int> g_connectionCounter{0};

// Qt SQL's list of connections is not safe when threads add and remove connections at the same
// moment (the recorder's writer, the pusher and the window all open their own): it was seen
// corrupted, and the program then hung at its exit. Adding and removing go one at a time.
std::mutex g_connectionListLock;
// The store files this process has connections to, by canonical path, and how many: a file that
// one of them holds is never opened outside SQLite (its close would drop that connection's locks).
std::mutex g_openFilesLock;
std::map<std::string, int> g_openFiles;

// A stored integer used as an index; INT_MIN, which every domain check refuses, for text or a
// value beyond an int (cutting it down could land it inside the grid).
int StoredInt(const QVariant& value) {
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    return ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()
               ? static_cast<int>(n)
               : std::numeric_limits<int>::min();
}

// A stored count of draws; a negative one or text as the largest, which the bound on draws refuses.
uint64_t StoredDraws(const QVariant& value) {
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    return ok && n >= 0 ? static_cast<uint64_t>(n) : std::numeric_limits<uint64_t>::max();
}

}  // namespace

std::mutex& QtConnectionListLock() { return g_connectionListLock; }

SessionStore::SessionStore(StoreConnection connection)
    : m_connection(std::move(connection)), m_name("sonivex-store-" + std::to_string(++g_connectionCounter)) {}

SessionStore::~SessionStore() { Disconnect(); }

bool SessionStore::Fail(StoreProblem problem, const std::string& reason) {
    m_problem = problem;
    m_reason = reason;
    return false;
}

bool SessionStore::Fail(const QSqlError& error) { return Fail(ProblemOf(error), TextOf(error)); }

bool SessionStore::Exec(const char* sql) {
    QSqlQuery query(m_db);
    return query.exec(QString::fromLatin1(sql)) || Fail(query.lastError());
}

std::optional<std::string> SessionStore::PragmaText(const char* pragma) {
    QSqlQuery query(m_db);
    if (!query.exec(QString("PRAGMA ") + pragma) || !query.next()) {
        Fail(query.lastError());
        return std::nullopt;
    }
    return S(query.value(0).toString());
}

bool SessionStore::Connect(bool readOnly, bool immutable) {
    {
        const std::lock_guard<std::mutex> lock(g_connectionListLock);
        m_db = QSqlDatabase::addDatabase(Q(m_connection.driver), Q(m_name));
    }
    if (!m_db.isValid()) return Fail(StoreProblem::CannotOpen, "no Qt SQL driver " + m_connection.driver);
    m_db.setDatabaseName(Q(m_connection.database));
    if (readOnly) m_db.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (immutable) {
        // SQLite's URI, with the file's name escaped ('?', '#', '%' and the like).
        m_db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(Q(m_connection.database)).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            "?immutable=1");
        m_db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URIS");
    }
    if (!IsSqlite() && !m_connection.options.empty()) m_db.setConnectOptions(Q(m_connection.options));
    if (!m_connection.host.empty()) m_db.setHostName(Q(m_connection.host));
    if (m_connection.port > 0) m_db.setPort(m_connection.port);
    if (!m_connection.user.empty()) m_db.setUserName(Q(m_connection.user));
    if (IsSqlite()) {
        // Counted before any other thread's check may read the file outside SQLite.
        const std::lock_guard<std::mutex> lock(g_openFilesLock);
        if (!m_db.open()) return Fail(m_db.lastError());
        m_openFile = S(QFileInfo(Q(m_connection.database)).canonicalFilePath());
        ++g_openFiles[m_openFile];
    } else if (!m_db.open()) {  // a server may take its time: no file lock is held meanwhile
        return Fail(m_db.lastError());
    }
    if (!IsSqlite()) KeepServerNoticesOffStderr(m_db);
    m_statements = std::make_unique<PreparedStatements>(m_db);
    if (IsSqlite()) {
        // Another program reading or writing the same file is waited for: with the disk busy,
        // a dozen programs opening one store at once took longer than two seconds.
        if (!Exec("PRAGMA busy_timeout = 10000") || !Exec("PRAGMA synchronous = NORMAL")) return false;
        m_durable = false;
    }
    return true;
}

void SessionStore::Disconnect() {
    if (!IsSqlite() && m_statements) {
        // The driver goes first, and its prepared statements after it with no word to the server:
        // one that has gone would make each of them fail, and say so on stderr.
        std::unique_ptr<PreparedStatements> statements = std::move(m_statements);
        statements->Detach();
        m_db = QSqlDatabase();
        {
            const std::lock_guard<std::mutex> lock(g_connectionListLock);
            QSqlDatabase::removeDatabase(Q(m_name));
        }
        return;
    }
    m_statements.reset();
    m_db.close();
    m_db = QSqlDatabase();
    if (!m_openFile.empty()) {
        const std::lock_guard<std::mutex> lock(g_openFilesLock);
        if (--g_openFiles[m_openFile] <= 0) g_openFiles.erase(m_openFile);
        m_openFile.clear();
    }
    const std::lock_guard<std::mutex> lock(g_connectionListLock);
    QSqlDatabase::removeDatabase(Q(m_name));
}

// What keeps a path from being a store file. Only a regular file, or none, is opened at all:
// SQLite would block on a FIFO, read a device without end and make its journal beside it, and
// create the file a link to nothing names. Its contents are SQLite's to read (a file that is not
// SQLite fails the read-only check): an open and close of the file outside SQLite would release
// the locks another connection of this process holds on it, so the journal beside it is checked
// only while no connection of this process has the file open.
static std::optional<std::pair<StoreProblem, std::string>> SqliteFileProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists()) {
        return std::pair{StoreProblem::CannotOpen, "a link to " + S(info.symLinkTarget()) + ", which does not exist"};
    }
    if (!info.exists()) {
        if (!QDir().mkpath(info.absolutePath())) {
            return std::pair{StoreProblem::CannotOpen, "cannot create the folder " + S(info.absolutePath())};
        }
        return std::nullopt;
    }
    if (info.isDir()) return std::pair{StoreProblem::CannotOpen, std::string("a folder, not a file")};
    if (!info.isFile()) {
        return std::pair{StoreProblem::CannotOpen, std::string("a device, a FIFO or a socket, not a file")};
    }
    if (info.size() > 0 && !info.isReadable()) return std::pair{StoreProblem::CannotOpen, std::string("not readable")};
    if (info.size() == 0) return std::nullopt;
    const std::lock_guard<std::mutex> lock(g_openFilesLock);
    if (g_openFiles[S(info.canonicalFilePath())] == 0) {
        if (auto fault = ForeignJournalFault(S(path))) return std::pair{StoreProblem::Damaged, *fault};
    }
    return std::nullopt;
}

// A file that cannot be written to, in a folder that cannot be either (a read-only medium):
// SQLite cannot make the shared memory a write-ahead journal needs, so it is read as immutable.
static bool OnReadOnlyMedium(const QString& path) {
    const QFileInfo info(path);
    return !info.isWritable() && !QFileInfo(info.absolutePath()).isWritable();
}

bool SessionStore::Open(bool quickCheck) {
    if (!IsSqlite()) return Connect(false) && Check(quickCheck) && Prepare();
    if (auto problem = SqliteFileProblem(Q(m_connection.database))) return Fail(problem->first, problem->second);
    // An existing file is checked through a read-only connection, so that one refused keeps every
    // byte (a read-write connection's close would fold a leftover journal into it).
    if (QFileInfo(Q(m_connection.database)).size() > 0) {
        const bool accepted = Connect(true) && Check(quickCheck);
        Disconnect();
        if (!accepted) return false;
    }
    return Connect(false) && (m_checked || Check(quickCheck)) && Prepare();
}

bool SessionStore::Attach() { return Connect(false); }

void SessionStore::DetachWithoutCheckpoint() {
    if (IsSqlite() && m_db.isOpen()) {
        const QVariant handle = m_db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            if (sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData())) {
                sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            }
        }
    }
    Disconnect();
}

bool SessionStore::Connected() {
    if (!m_db.isOpen()) return false;
    if (IsSqlite()) return true;
    QSqlQuery probe(m_db);
    return probe.exec(QStringLiteral("SELECT 1"));
}

bool SessionStore::OpenToRead() {
    if (!IsSqlite()) return Open(false);
    const QString path = Q(m_connection.database);
    if (!QFileInfo::exists(path)) return Fail(StoreProblem::CannotOpen, "no such file");
    if (auto problem = SqliteFileProblem(path)) return Fail(problem->first, problem->second);
    // SQLite takes an empty file for a new store, which reading must not make.
    if (QFileInfo(path).size() == 0) return Fail(StoreProblem::NotADatabase, "an empty file");
    const bool immutable = OnReadOnlyMedium(path);
    if (!Connect(true, immutable) || !Check(false)) return false;
    if (m_foundVersion == CurrentSchemaVersion() || immutable) return true;
    Disconnect();
    return Open(false);
}

bool SessionStore::Check(bool quickCheck) {
    m_checked = true;
    // Every read in one snapshot: another program may be creating or migrating the store.
    if (!Exec(IsSqlite() ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ")) return false;
    const bool known = ReadVersion();
    QSqlQuery(m_db).exec("ROLLBACK");
    if (!known) return false;
    if (m_foundVersion == 0) return true;
    const bool migrate = m_foundVersion < CurrentSchemaVersion();
    return !(quickCheck || migrate) || QuickCheck();
}

// The schema's version from what the store holds (0 for an empty one), or the problem with it.
bool SessionStore::ReadVersion() {
    const QStringList tables = m_db.tables(QSql::Tables);
    int applicationId = 0;
    if (IsSqlite()) {
        const auto id = PragmaText("application_id");
        if (!id) return false;
        applicationId = std::stoi(*id);
    }
    if (IsSqlite() && applicationId != 0 && applicationId != kStoreApplicationId) {
        return Fail(StoreProblem::Foreign, "application_id " + std::to_string(applicationId) + " is another program's");
    }
    m_foundVersion = 0;
    if (tables.isEmpty()) return CheckSchemaShape();
    if (!tables.contains("schema_version")) return Fail(StoreProblem::Foreign, "tables of another program");
    if (IsSqlite() && applicationId != kStoreApplicationId) {
        return Fail(StoreProblem::Foreign, "application_id " + std::to_string(applicationId) + " is another program's");
    }

    QSqlQuery query(m_db);
    if (!query.exec("SELECT version FROM schema_version") || !query.next()) {
        return Fail(StoreProblem::Damaged, "no schema version");
    }
    m_foundVersion = query.value(0).toInt();
    const bool single = !query.next();
    query.finish();
    if (!single || m_foundVersion < 1) return Fail(StoreProblem::Damaged, "no valid schema version");
    if (m_foundVersion > CurrentSchemaVersion()) {
        return Fail(StoreProblem::Newer, "schema version " + std::to_string(m_foundVersion) + ", this program knows " +
                                             std::to_string(CurrentSchemaVersion()));
    }
    for (const QString& table : TablesOfVersion(m_foundVersion)) {
        if (!tables.contains(table)) return Fail(StoreProblem::Damaged, "table " + S(table) + " missing");
    }
    return CheckSchemaShape();
}

// A store with a trigger, a view or a column the steps never made could lose or change what is
// written into it: it is refused before anything is.
bool SessionStore::CheckSchemaShape() {
    const std::optional<std::string> fault =
        IsSqlite() ? SqliteSchemaFault(m_db, m_foundVersion)
                   : (m_foundVersion == 0 ? std::nullopt : ServerSchemaFault(m_db, m_foundVersion));
    return !fault || Fail(StoreProblem::Damaged, *fault);
}

bool SessionStore::Prepare() {
    if (m_foundVersion < CurrentSchemaVersion()) return CreateOrMigrate() && KeepStoreId();
    // A store that cannot take a write is told at the start, not at the first answer.
    return WriteOne("UPDATE schema_version SET version = ?", {m_foundVersion}) && KeepStoreId();
}

// The store's own id (see JournalCheck.h), given once: by the first program to write to a new
// store or to one made before ids were kept. Under the writer's lock, so that two programs
// opening it at once never give it two.
bool SessionStore::KeepStoreId() {
    if (!IsSqlite()) return true;
    const std::optional<std::string> id = PragmaText("user_version");
    if (!id) return false;
    if (*id != "0") return true;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    const std::optional<std::string> again = PragmaText("user_version");
    const bool kept =
        again && (*again != "0" || Exec(QString("PRAGMA user_version = %1").arg(NewStoreId()).toLatin1().constData()));
    if (!kept || !Exec("COMMIT")) {
        QSqlQuery(m_db).exec("ROLLBACK");
        return false;
    }
    return true;
}

bool SessionStore::QuickCheck() {
    if (!IsSqlite()) return true;
    const auto result = PragmaText("quick_check");
    if (!result) return Fail(StoreProblem::Damaged, m_reason);
    if (*result != "ok") return Fail(StoreProblem::Damaged, "quick_check: " + *result);
    return true;
}

// Several programs may find the same store empty or old at once (booths started together, each
// on a new file or an empty server): each takes the writer's lock and reads the version again
// under it, so that the first one creates or migrates and the others find the work done.
bool SessionStore::CreateOrMigrate() {
    auto failed = [this](const QSqlError& error) {
        m_db.rollback();
        return Fail(error);
    };
    QSqlQuery query(m_db);
    if (IsSqlite()) {
        if (!query.exec("BEGIN IMMEDIATE")) return Fail(query.lastError());
    } else {
        if (!m_db.transaction()) return failed(m_db.lastError());
        query.prepare("SELECT pg_advisory_xact_lock(?)");
        query.addBindValue(kStoreApplicationId);
        if (!query.exec()) return failed(query.lastError());
    }
    if (!ReadVersion()) {
        m_db.rollback();
        return false;
    }
    // Found current, another program has done the work (perhaps not yet its journal's switch).
    const int fromVersion = m_foundVersion;
    if (fromVersion < CurrentSchemaVersion()) {
        if (IsSqlite() && fromVersion == 0 &&
            !query.exec(QString("PRAGMA application_id = %1").arg(kStoreApplicationId))) {
            return failed(query.lastError());
        }
        for (const SchemaStep& step : SchemaSteps()) {
            if (step.version <= fromVersion) continue;
            for (const char* sql : step.statements) {
                if (!query.exec(QString::fromLatin1(sql))) return failed(query.lastError());
            }
        }
        query.prepare(fromVersion == 0 ? "INSERT INTO schema_version (version) VALUES (?)"
                                       : "UPDATE schema_version SET version = ?");
        query.addBindValue(CurrentSchemaVersion());
        if (!query.exec()) return failed(query.lastError());
    }
    if (!m_db.commit()) return failed(m_db.lastError());
    return !IsSqlite() || UseWriteAheadJournal();
}

// The journal's mode changes only outside a transaction and with the file to itself: another
// program opening it at the same moment makes it busy, so it is tried again for a while.
bool SessionStore::UseWriteAheadJournal() {
    constexpr int kAttempts = 1000;  // 10 ms apart: about the busy timeout
    std::string mode;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QSqlQuery query(m_db);
        if (query.exec("PRAGMA journal_mode = WAL") && query.next()) {
            mode = S(query.value(0).toString());
            if (mode == "wal") return true;
        } else {
            const int code = query.lastError().nativeErrorCode().toInt() & 0xFF;
            if (code != 5 && code != 6) return Fail(query.lastError());  // BUSY, LOCKED
            mode = TextOf(query.lastError());
        }
    }
    return Fail(StoreProblem::CannotOpen, "no write-ahead journal: " + mode);
}

bool SessionStore::Sync() {
    if (!IsSqlite()) return true;  // a server's commits are on its disk
    // A durable commit syncs the journal, and with it every commit before it.
    return SetDurable(true) && WriteOne("UPDATE schema_version SET version = version", {});
}

bool SessionStore::WriteOne(const char* sql, std::initializer_list<QVariant> values) {
    return InTransaction(
        m_db, [&](QSqlError* error) { return m_statements->Run(sql, values, error); }, &m_problem, &m_reason);
}

bool SessionStore::SetDurable(bool durable) {
    if (!IsSqlite() || m_durable == durable) return true;
    if (!Exec(durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL")) return false;
    m_durable = durable;
    return true;
}

namespace {

struct EventWriter {
    PreparedStatements& statements;
    QString session;
    QVariant seq;
    QSqlError* error;

    bool Run(const char* sql, std::initializer_list<QVariant> values) { return statements.Run(sql, values, error); }

    bool operator()(const SessionFact& e) {
        return Run(
            "INSERT INTO session_facts (session_id, name, seq, at_ms, value_text, value_number) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (session_id, name) DO UPDATE SET seq = excluded.seq, "
            "at_ms = excluded.at_ms, value_text = excluded.value_text, "
            "value_number = excluded.value_number",
            {session, Q(e.name), seq, Long(e.atMs), Q(e.text), OrNull(e.number, NullDouble())});
    }
    bool operator()(const SweepStarted& e) {
        return Run(
            "INSERT INTO sweeps (session_id, seq, at_ms, event, test_index, direction, stopped_by, "
            "samples_played, limit_hz) VALUES (?, ?, ?, 'start', ?, ?, ?, ?, ?)",
            {session, seq, Long(e.atMs), e.testIndex, DirectionText(e.direction), NullText(), NullInt(), NullDouble()});
    }
    bool operator()(const SweepStopped& e) {
        return Run(
            "INSERT INTO sweeps (session_id, seq, at_ms, event, test_index, direction, stopped_by, "
            "samples_played, limit_hz) VALUES (?, ?, ?, 'stop', ?, ?, ?, ?, ?)",
            {session, seq, Long(e.atMs), e.testIndex, DirectionText(e.direction), SweepEndText(e.end), e.samplesPlayed,
             e.limitStored ? QVariant(e.limitHz) : NullDouble()});
    }
    bool operator()(const CellsExcluded& e) {
        return Run(
            "INSERT INTO exclusions (session_id, seq, at_ms, mean_low_hz, mean_high_hz, excluded_rows, "
            "excluded_cells) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {session, seq, Long(e.atMs), e.meanLowHz, e.meanHighHz, static_cast<int>(e.excludedRows),
             8 * PopCount(e.excludedRows)});
    }
    bool operator()(const TrialPresented& e) {
        return Run(
            "INSERT INTO trials (session_id, seq, at_ms, order_index, cell, freq_index, dur_index, "
            "carrier_hz, sigma_s, pip_samples, start_note, start_cent, draws) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {session, seq, Long(e.atMs), e.orderIndex, e.cell, e.cell / 8, e.cell % 8, e.carrierHz, e.sigmaSeconds,
             e.pipSamples, e.startNote, e.startCent, Long(static_cast<int64_t>(e.draws))});
    }
    bool TrialEvent(int64_t atMs, int orderIndex, const char* kind, QVariant note, QVariant cent) {
        return Run(
            "INSERT INTO trial_events (session_id, seq, at_ms, order_index, event, note, cent) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {session, seq, Long(atMs), orderIndex, kind, std::move(note), std::move(cent)});
    }
    bool operator()(const PipPlayed& e) { return TrialEvent(e.atMs, e.orderIndex, "pip", NullInt(), NullInt()); }
    bool operator()(const ToneSwitched& e) {
        return TrialEvent(e.atMs, e.orderIndex, e.on ? "tone_on" : "tone_off", NullInt(), NullInt());
    }
    bool operator()(const SliderMoved& e) { return TrialEvent(e.atMs, e.orderIndex, "slider", e.note, e.cent); }
    bool operator()(const TrialAnswered& e) {
        return Run(
            "INSERT INTO answers (session_id, seq, at_ms, order_index, cell, answer, final_note, "
            "final_cent, matched_hz, semitones, response_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {session, seq, Long(e.atMs), e.orderIndex, e.cell, CellStatusText(e.matched ? CELL_MATCHED : CELL_REFUSED),
             e.finalNote, e.finalCent, e.matched ? QVariant(e.matchedHz) : NullDouble(),
             e.matched ? QVariant(e.semitones) : NullDouble(), e.responseMs ? Long(*e.responseMs) : NullLong()});
    }
    bool operator()(const ProtocolSaved& e) {
        return Run(
            "INSERT INTO protocol_saves (session_id, seq, at_ms, path, ok, reason) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {session, seq, Long(e.atMs), Q(e.path), e.ok ? 1 : 0, Q(e.reason)});
    }
    bool operator()(const SessionResumed& e) {
        // A session taken up again is open again, also one that had been given up.
        return Run("INSERT INTO resumes (session_id, seq, at_ms, program_version) VALUES (?, ?, ?, ?)",
                   {session, seq, Long(e.atMs), Q(e.programVersion)}) &&
               Run("UPDATE sessions SET state = 'open', ended_at_ms = NULL WHERE id = ?", {session});
    }
};

}  // namespace

// Its end, its underruns and its state are bound too: a copy and an imported protocol have them.
bool SessionStore::InsertSessionRow(const SessionStart& s, const QVariant& endedAt, const QVariant& underruns,
                                    const QVariant& state, QSqlError* error) {
    return m_statements->Run(
        "INSERT INTO sessions (id, program_version, started_at_ms, ended_at_ms, seed, start_draws, participant, "
        "researcher_name_dative, researcher_address, audio_backend, device_name, host_api, "
        "reported_latency_ms, underruns, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Q(s.id), Q(s.programVersion), Long(s.startedAtMs), endedAt, s.seed, Long(static_cast<int64_t>(s.draws)),
         Q(s.participant), Q(s.researcherNameDative), Q(s.researcherAddress), Q(s.audioBackend), Q(s.deviceName),
         Q(s.hostApi), OrNull(s.reportedLatencyMs, NullDouble()), underruns, state},
        error);
}

bool SessionStore::WriteSession(const SessionStart& s) {
    if (!SetDurable(true)) return false;
    return InTransaction(
        m_db,
        [&](QSqlError* error) {
            return InsertSessionRow(s, NullLong(), NullInt(), StateText(SessionState::Open), error) &&
                   TakeLease(s.id, error);
        },
        &m_problem, &m_reason);
}

bool SessionStore::WriteEvent(const std::string& sessionId, const LoggedEvent& logged, bool durable) {
    if (!SetDurable(durable)) return false;
    return InTransaction(
        m_db,
        [&](QSqlError* error) {
            EventWriter writer{*m_statements, Q(sessionId), Long(static_cast<int64_t>(logged.seq)), error};
            return std::visit(writer, logged.event);
        },
        &m_problem, &m_reason);
}

bool SessionStore::WriteEnd(const std::string& sessionId, const SessionEnded& end) {
    if (!SetDurable(true)) return false;
    return InTransaction(
        m_db,
        [&](QSqlError* error) {
            return m_statements->Run(
                       "UPDATE sessions SET ended_at_ms = ?, underruns = ?, "
                       "state = CASE WHEN ? = 1 THEN 'finished' ELSE state END WHERE id = ?",
                       {Long(end.atMs), end.underruns, end.finished ? 1 : 0, Q(sessionId)}, error) &&
                   (!end.finished || AbandonOlderOfParticipant(sessionId, error));
        },
        &m_problem, &m_reason);
}

// The participant has finished a later study: an older one left open (after --no-resume or a
// "no") would otherwise be offered again.
bool SessionStore::AbandonOlderOfParticipant(const std::string& sessionId, QSqlError* error) {
    QSqlQuery& query = m_statements->Get(
        "SELECT o.id FROM sessions s JOIN sessions o ON o.participant = s.participant AND o.id <> s.id"
        " AND o.state = 'open' AND o.started_at_ms <= s.started_at_ms"
        " WHERE s.id = ? AND s.participant <> ''");
    if (!Run(query, {Q(sessionId)})) {
        *error = query.lastError();
        return false;
    }
    std::vector<std::string> older;
    while (query.next()) older.push_back(S(query.value(0).toString()));
    query.finish();
    for (const std::string& id : older) {
        if (LiveHolder(id, error) || error->isValid()) {
            if (error->isValid()) return false;
            continue;
        }
        if (!m_statements->Run("UPDATE sessions SET state = 'abandoned' WHERE id = ? AND state = 'open'", {Q(id)},
                               error)) {
            return false;
        }
    }
    return true;
}

bool SessionStore::WriteAbandoned(const std::string& sessionId) {
    if (!SetDurable(true)) return false;
    return InTransaction(
        m_db,
        [&](QSqlError* error) {
            if (LiveHolder(sessionId, error)) return true;  // still running elsewhere: not given up
            return !error->isValid() &&
                   m_statements->Run("UPDATE sessions SET state = 'abandoned' WHERE id = ? AND state = 'open'",
                                     {Q(sessionId)}, error);
        },
        &m_problem, &m_reason);
}

bool SessionStore::DeleteSession(const QString& id, QSqlError* error) {
    // Rows that refer to the session first: PostgreSQL holds to the references.
    static const char* const statements[] = {
        "DELETE FROM session_facts WHERE session_id = ?",
        "DELETE FROM resumes WHERE session_id = ?",
        "DELETE FROM sweeps WHERE session_id = ?",
        "DELETE FROM exclusions WHERE session_id = ?",
        "DELETE FROM trials WHERE session_id = ?",
        "DELETE FROM trial_events WHERE session_id = ?",
        "DELETE FROM answers WHERE session_id = ?",
        "DELETE FROM protocol_saves WHERE session_id = ?",
        "DELETE FROM imported_grid WHERE session_id = ?",
        "DELETE FROM imported_cells WHERE session_id = ?",
        "DELETE FROM imported_protocols WHERE session_id = ?",
        "DELETE FROM pushes WHERE session_id = ?",
        "DELETE FROM session_leases WHERE session_id = ?",
        "DELETE FROM sessions WHERE id = ?",
    };
    for (const char* sql : statements) {
        if (!m_statements->Run(sql, {id}, error)) return false;
    }
    return true;
}

// Booths pushing the same session at once: on a server, the transaction that copies a session
// holds a lock named for its id until it ends, so that the next one reads what the first wrote
// (and finds it there already) rather than failing on its key. A file has one writer at a time.
bool SessionStore::LockSessionRow(const QString& id, QSqlError* error) {
    return IsSqlite() ||
           m_statements->Run("SELECT pg_advisory_xact_lock(?, hashtext(?))", {kStoreApplicationId, id}, error);
}

WriteOutcome SessionStore::WriteCopy(const SessionLog& log) {
    if (!SetDurable(true)) return WriteOutcome::Failed;
    const QString id = Q(log.start.id);
    WriteOutcome outcome = WriteOutcome::Failed;
    const bool ok = InTransaction(
        m_db,
        [&](QSqlError* error) {
            if (!LockSessionRow(id, error)) return false;
            bool missing = false;
            const std::optional<SessionLog> here = ReadSession(log.start.id, &missing);
            if (here && *here == log) {
                outcome = WriteOutcome::Unchanged;
                return true;
            }
            if (!here && !missing) {
                *error = QSqlError(QString(), Q(m_reason), QSqlError::StatementError);
                return false;
            }
            if (here && !DeleteSession(id, error)) return false;
            const QVariant endedAt = log.end ? Long(log.end->atMs) : NullLong();
            const QVariant underruns = log.end ? QVariant(log.end->underruns) : NullInt();
            const QVariant state = StateText(log.state);
            if (!InsertSessionRow(log.start, endedAt, underruns, state, error)) return false;
            for (const LoggedEvent& logged : log.events) {
                EventWriter writer{*m_statements, id, Long(static_cast<int64_t>(logged.seq)), error};
                if (!std::visit(writer, logged.event)) return false;
            }
            // A resume among the events opened the session again: its state and end as they are.
            if (!m_statements->Run("UPDATE sessions SET state = ?, ended_at_ms = ?, underruns = ? WHERE id = ?",
                                   {state, endedAt, underruns, id}, error)) {
                return false;
            }
            outcome = here ? WriteOutcome::Replaced : WriteOutcome::Stored;
            return true;
        },
        &m_problem, &m_reason);
    return ok ? outcome : WriteOutcome::Failed;
}

std::optional<ResumeCandidate> SessionStore::FindResumable(int64_t oldestStartMs, const std::string& participant,
                                                           std::optional<ResumeCandidate>* held) {
    if (held != nullptr) held->reset();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        QString(
            "SELECT c.id, c.started_at_ms, c.participant, c.answered, l.host, l.pid, l.heartbeat_at_ms FROM ("
            " SELECT s.id, s.started_at_ms, s.participant,"
            "  (SELECT COUNT(*) FROM answers a WHERE a.session_id = s.id) AS answered,"
            "  (SELECT COALESCE(MAX(e.excluded_cells), 0) FROM exclusions e WHERE e.session_id = s.id) AS excluded,"
            "  (SELECT COUNT(*) FROM sweeps w WHERE w.session_id = s.id AND w.event = 'stop' AND w.stopped_by = 'key')"
            "   AS stops"
            " FROM sessions s WHERE s.state = 'open' AND s.started_at_ms >= ?") +
        (participant.empty() ? "" : " AND s.participant = ?") +
        ") AS c LEFT JOIN session_leases l ON l.session_id = c.id"
        " WHERE c.answered + c.excluded < ? AND c.answered + c.stops > 0"
        " ORDER BY c.started_at_ms DESC, c.id DESC");
    query.addBindValue(QVariant::fromValue<qlonglong>(oldestStartMs));
    if (!participant.empty()) query.addBindValue(Q(participant));
    query.addBindValue(64);
    if (!query.exec()) {
        m_reason = TextOf(query.lastError());
        return std::nullopt;
    }
    // Newest first: the sessions other programs run are passed over, and the newest of them told.
    const int64_t now = UtcNowMs();
    while (query.next()) {
        ResumeCandidate candidate{S(query.value(0).toString()),
                                  query.value(1).toLongLong(),
                                  S(query.value(2).toString()),
                                  query.value(3).toInt(),
                                  {}};
        if (!query.value(4).isNull()) {
            const LeaseHolder holder{S(query.value(4).toString()), query.value(5).toLongLong(),
                                     query.value(6).toLongLong()};
            if (HeldByAnotherProgram(holder, now)) {
                candidate.holder = holder;
                if (held != nullptr && !*held) *held = candidate;
                continue;
            }
        }
        return candidate;
    }
    return std::nullopt;
}

namespace {

// The rows of one event table, appended to `events`; false with *reason on a failed query. Each
// statement is prepared once per connection (an export reads thousands of sessions) and lives as
// long as it: one dropped at once would be freed on a server that may have gone, and say so.
template <typename Make>
bool LoadRows(PreparedStatements& statements, const char* sql, const QString& id, std::vector<LoggedEvent>& events,
              std::string* reason, Make make) {
    QSqlQuery& query = statements.Get(sql, /*forwardOnly=*/true);
    query.bindValue(0, id);
    if (!query.exec()) {
        *reason = TextOf(query.lastError());
        return false;
    }
    while (query.next()) { events.push_back({static_cast<uint64_t>(query.value(0).toLongLong()), make(query)}); }
    return true;
}

}  // namespace

// A code the program would never have recorded (one of 50 MB made a 3.2 GB table) is damage. An
// imported protocol's code is its file's name: no longer than a name can be.
std::string StoredParticipantProblem(const std::string& code, SessionState state) {
    if (code.empty()) return {};
    if (state != SessionState::Imported) return ParticipantCodeProblem(code);
    return code.size() > kLongestFileName ? "is longer than a file's name can be" : std::string();
}

std::optional<SessionLog> SessionStore::LoadSession(const std::string& id) {
    bool missing = false;
    return ReadSession(id, &missing);
}

std::optional<SessionLog> SessionStore::ReadSession(const std::string& id, bool* missing) {
    const QString key = Q(id);
    SessionLog log;
    *missing = false;
    {
        QSqlQuery& query = m_statements->Get(
            "SELECT program_version, started_at_ms, ended_at_ms, seed, start_draws, participant, researcher_name_dative,"
            " researcher_address, audio_backend, device_name, host_api, reported_latency_ms, underruns, state"
            " FROM sessions WHERE id = ?",
            /*forwardOnly=*/true);
        query.bindValue(0, key);
        if (!query.exec()) {
            m_reason = TextOf(query.lastError());
            return std::nullopt;
        }
        if (!query.next()) {
            m_reason = "no session " + id;
            *missing = true;
            return std::nullopt;
        }
        SessionStart& s = log.start;
        s.id = id;
        s.programVersion = S(query.value(0).toString());
        s.startedAtMs = query.value(1).toLongLong();
        s.seed = query.value(3).toInt();
        s.draws = StoredDraws(query.value(4));
        s.participant = S(query.value(5).toString());
        s.researcherNameDative = S(query.value(6).toString());
        s.researcherAddress = S(query.value(7).toString());
        s.audioBackend = S(query.value(8).toString());
        s.deviceName = S(query.value(9).toString());
        s.hostApi = S(query.value(10).toString());
        s.reportedLatencyMs = OptionalDouble(query.value(11));
        if (!query.value(2).isNull()) {
            log.end = SessionEnded{query.value(2).toLongLong(), query.value(12).toInt(), false};
        }
        log.state = StateOf(query.value(13).toString());
        query.finish();  // kept for the next session: it must hold no read open meanwhile
        if (log.end) log.end->finished = log.state == SessionState::Finished;
        if (const std::string problem = StoredParticipantProblem(s.participant, log.state); !problem.empty()) {
            m_reason = "the store is damaged: its participant code " + problem;
            return std::nullopt;
        }
    }

    auto& events = log.events;
    const bool ok =
        LoadRows(*m_statements,
                 "SELECT seq, at_ms, name, value_text, value_number FROM session_facts WHERE session_id = ?", key,
                 events, &m_reason,
                 [](QSqlQuery& q) -> SessionEvent {
                     return SessionFact{q.value(1).toLongLong(), S(q.value(2).toString()), S(q.value(3).toString()),
                                        OptionalDouble(q.value(4))};
                 }) &&
        LoadRows(*m_statements, "SELECT seq, at_ms, program_version FROM resumes WHERE session_id = ?", key, events,
                 &m_reason,
                 [](QSqlQuery& q) -> SessionEvent {
                     return SessionResumed{q.value(1).toLongLong(), S(q.value(2).toString())};
                 }) &&
        LoadRows(*m_statements,
                 "SELECT seq, at_ms, event, test_index, direction, stopped_by, samples_played, limit_hz FROM sweeps"
                 " WHERE session_id = ?",
                 key, events, &m_reason,
                 [](QSqlQuery& q) -> SessionEvent {
                     const int64_t at = q.value(1).toLongLong();
                     const int test = StoredInt(q.value(3));
                     const SweepDirection direction = DirectionOf(q.value(4).toString());
                     if (q.value(2).toString() == "start") return SweepStarted{at, test, direction};
                     const std::optional<double> limit = OptionalDouble(q.value(7));
                     return SweepStopped{at,
                                         test,
                                         direction,
                                         SweepEndOf(q.value(5).toString()),
                                         StoredInt(q.value(6)),
                                         limit.has_value(),
                                         limit.value_or(0.0)};
                 }) &&
        LoadRows(*m_statements,
                 "SELECT seq, at_ms, mean_low_hz, mean_high_hz, excluded_rows FROM exclusions WHERE session_id = ?",
                 key, events, &m_reason,
                 [](QSqlQuery& q) -> SessionEvent {
                     return CellsExcluded{q.value(1).toLongLong(), q.value(2).toDouble(), q.value(3).toDouble(),
                                          static_cast<unsigned>(StoredInt(q.value(4)))};
                 }) &&
        LoadRows(*m_statements,
                 "SELECT seq, at_ms, order_index, cell, carrier_hz, sigma_s, pip_samples, start_note, start_cent, draws"
                 " FROM trials WHERE session_id = ?",
                 key, events, &m_reason,
                 [](QSqlQuery& q) -> SessionEvent {
                     return TrialPresented{q.value(1).toLongLong(), q.value(2).toInt(),    StoredInt(q.value(3)),
                                           q.value(4).toDouble(),   q.value(5).toDouble(), q.value(6).toInt(),
                                           q.value(7).toInt(),      q.value(8).toInt(),    StoredDraws(q.value(9))};
                 }) &&
        LoadRows(*m_statements,
                 "SELECT seq, at_ms, order_index, event, note, cent FROM trial_events WHERE session_id = ?", key,
                 events, &m_reason,
                 [](QSqlQuery& q) -> SessionEvent {
                     const int64_t at = q.value(1).toLongLong();
                     const int order = q.value(2).toInt();
                     const QString kind = q.value(3).toString();
                     if (kind == "pip") return PipPlayed{at, order};
                     if (kind == "slider") return SliderMoved{at, order, q.value(4).toInt(), q.value(5).toInt()};
                     return ToneSwitched{at, order, kind == "tone_on"};
                 }) &&
        LoadRows(*m_statements,
                 "SELECT seq, at_ms, order_index, cell, answer, final_note, final_cent, matched_hz, semitones,"
                 " response_ms FROM answers WHERE session_id = ?",
                 key, events, &m_reason,
                 [](QSqlQuery& q) -> SessionEvent {
                     TrialAnswered a;
                     a.atMs = q.value(1).toLongLong();
                     a.orderIndex = q.value(2).toInt();
                     a.cell = StoredInt(q.value(3));
                     a.matched = CellStatusOf(q.value(4).toString()) == CELL_MATCHED;
                     a.finalNote = q.value(5).toInt();
                     a.finalCent = q.value(6).toInt();
                     a.matchedHz = q.value(7).toDouble();
                     a.semitones = q.value(8).toDouble();
                     if (!q.value(9).isNull()) a.responseMs = q.value(9).toLongLong();
                     return a;
                 }) &&
        LoadRows(*m_statements, "SELECT seq, at_ms, path, ok, reason FROM protocol_saves WHERE session_id = ?", key,
                 events, &m_reason, [](QSqlQuery& q) -> SessionEvent {
                     return ProtocolSaved{q.value(1).toLongLong(), S(q.value(2).toString()), q.value(3).toInt() != 0,
                                          S(q.value(4).toString())};
                 });
    if (!ok) return std::nullopt;
    std::sort(events.begin(), events.end(), [](const LoggedEvent& a, const LoggedEvent& b) { return a.seq < b.seq; });
    if (const std::optional<std::string> fault = StoredSessionFault(log)) {
        m_reason = "damaged in the store: " + *fault;
        return std::nullopt;
    }
    return log;
}
