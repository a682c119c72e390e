// Protocol files kept as sessions of their own: the file's limits, grid and cells, once per file.
#include "store/SessionStore.h"

#include "record/TerminalText.h"
#include "store/StoreSql.h"
#include "store/StoredSession.h"

// Stores a protocol once, keyed by the hash of its bytes. Stored means new rows were written;
// Unchanged means the hash was already there, and only then is *existingId set to the session
// holding it.
WriteOutcome SessionStore::WriteImported(const ImportedProtocol& p, bool durable, std::string* existingId) {
    // Settled before the transaction opens; if it fails, nothing has been written.
    if (!SetDurable(durable)) return WriteOutcome::Failed;
    const QString id = Q(p.sessionId);
    WriteOutcome outcome = WriteOutcome::Failed;
    const bool ok = InTransaction(
        m_db,
        [&](QSqlError* error) {
            // The lock comes before the lookup: otherwise two imports of one file could both find
            // no row and both go on to insert.
            if (!LockSessionRow(id, error)) return false;  // its id is the file's: one lock for both
            QSqlQuery& same = m_statements->Get("SELECT session_id FROM imported_protocols WHERE sha256 = ?");
            if (!Run(same, {Q(p.sha256)})) {
                *error = same.lastError();
                return false;
            }
            if (same.next()) {
                *existingId = S(same.value(0).toString());
                // The id is read before finish(), which ends the result set and leaves the shared
                // statement ready for its next use.
                same.finish();
                outcome = WriteOutcome::Unchanged;
                // True ends the transaction normally, since finding the file already stored is not
                // an error.
                return true;
            }
            same.finish();
            // The file's session has its participant and day, and nothing of a run of the program.
            SessionStart start;
            start.id = p.sessionId;
            start.startedAtMs = p.startedAtMs;
            start.participant = p.participant;
            // The session row goes in first, as the rows that follow carry its id and LoadImported
            // joins the file's row to it.
            if (!InsertSessionRow(start, NullLong(), NullInt(), StateText(SessionState::Imported), error)) return false;
            if (!m_statements->Run(
                    "INSERT INTO imported_protocols (session_id, sha256, source_path, imported_at_ms, "
                    "protocol_date, low_limit_hz, high_limit_hz) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {id, Q(p.sha256), Q(p.sourcePath), Long(p.importedAtMs), Q(p.date), p.lowLimitHz, p.highLimitHz},
                    error)) {
                return false;
            }
            const char* grid = "INSERT INTO imported_grid (session_id, axis, grid_index, value) VALUES (?, ?, ?, ?)";
            // Both axes are written in full, 2 * kGridSize rows, the number LoadImported insists
            // on.
            for (int i = 0; i < kGridSize; ++i) {
                if (!m_statements->Run(grid, {id, "carrier", i, p.carrierHz[i]}, error) ||
                    !m_statements->Run(grid, {id, "width", i, p.widthMs[i]}, error)) {
                    return false;
                }
            }
            for (int cell = 0; cell < kCellCount; ++cell) {
                const ImportedCell& c = p.cells[cell];
                // Only a matched cell has a frequency and an interval; the others store NULL
                // instead of a zero that looks measured. Untested cells get a row too, because
                // loading expects kCellCount of them.
                const bool matched = c.status == CELL_MATCHED;
                if (!m_statements->Run(
                        "INSERT INTO imported_cells (session_id, cell, answer, matched_hz, semitones) "
                        "VALUES (?, ?, ?, ?, ?)",
                        {id, cell, CellStatusText(c.status), matched ? QVariant(c.matchedHz) : NullDouble(),
                         matched ? QVariant(c.semitones) : NullDouble()},
                        error)) {
                    return false;
                }
            }
            outcome = WriteOutcome::Stored;
            return true;
        },
        &m_problem, &m_reason);
    // `outcome` may already say Stored when the transaction as a whole fails, so it counts only if
    // `ok` is true.
    return ok ? outcome : WriteOutcome::Failed;
}

// Rebuilds the protocol from its file row, grid and cells, or returns nothing with the cause in
// m_reason, which LoadResults fetches through Reason().
std::optional<ImportedProtocol> SessionStore::LoadImported(const std::string& id) {
    // An id of the wrong form is turned away before any query. Its control characters are escaped
    // because the message repeats it.
    if (!IsStoredSessionId(id)) {
        m_reason = "damaged in the store: the id \"" + EscapeControls(id) + "\" is not one this program writes";
        return std::nullopt;
    }
    const QString key = Q(id);
    ImportedProtocol p;
    // Takes the error text from the query that failed, so each caller passes its own.
    const auto failed = [this](QSqlQuery& query) {
        m_reason = TextOf(query.lastError());
        return std::nullopt;
    };
    // Participant and start time live in the sessions row. The inner join finds nothing if either
    // row is missing, which is reported as no such protocol.
    QSqlQuery& file = m_statements->Get(
        "SELECT i.sha256, i.source_path, i.imported_at_ms, i.protocol_date, i.low_limit_hz, i.high_limit_hz,"
        " s.participant, s.started_at_ms FROM imported_protocols i JOIN sessions s ON s.id = i.session_id"
        " WHERE i.session_id = ?");
    if (!Run(file, {key})) return failed(file);
    if (!file.next()) {
        m_reason = "no imported protocol " + id;
        return std::nullopt;
    }
    p.sessionId = id;
    p.sha256 = S(file.value(0).toString());
    p.sourcePath = S(file.value(1).toString());
    p.importedAtMs = file.value(2).toLongLong();
    p.date = S(file.value(3).toString());
    p.lowLimitHz = file.value(4).toDouble();
    p.highLimitHz = file.value(5).toDouble();
    p.participant = S(file.value(6).toString());
    p.startedAtMs = file.value(7).toLongLong();
    // Called only after every column has been copied out, as the values are gone once the result
    // set ends.
    file.finish();
    if (const std::string problem = StoredParticipantProblem(p.participant, SessionState::Imported); !problem.empty()) {
        m_reason = "the store is damaged: its participant code " + problem;
        return std::nullopt;
    }

    QSqlQuery& grid = m_statements->Get("SELECT axis, grid_index, value FROM imported_grid WHERE session_id = ?");
    if (!Run(grid, {key})) return failed(grid);
    int values = 0;
    while (grid.next()) {
        const int i = grid.value(1).toInt();
        // An index outside the grid would write past the array. The row is skipped without being
        // counted, so it cannot make up for a missing one.
        if (i < 0 || i >= kGridSize) continue;
        (grid.value(0).toString() == "carrier" ? p.carrierHz : p.widthMs)[static_cast<size_t>(i)] =
            grid.value(2).toDouble();
        ++values;
    }
    QSqlQuery& cells =
        m_statements->Get("SELECT cell, answer, matched_hz, semitones FROM imported_cells WHERE session_id = ?");
    if (!Run(cells, {key})) return failed(cells);
    int count = 0;
    while (cells.next()) {
        const int cell = cells.value(0).toInt();
        if (cell < 0 || cell >= kCellCount) continue;
        // NULL frequencies and intervals read as 0.0, the defaults of ImportedCell, so unmatched
        // cells come back as they were before storing.
        p.cells[static_cast<size_t>(cell)] = {CellStatusOf(cells.value(1).toString()), cells.value(2).toDouble(),
                                              cells.value(3).toDouble()};
        ++count;
    }
    // The arrays start out filled with defaults, so a lost row would otherwise pass for a zero
    // width or an untested cell. With one cell row missing, count is kCellCount - 1 and the whole
    // protocol is refused.
    if (values != 2 * kGridSize || count != kCellCount) {
        m_reason = "the imported protocol " + id + " is incomplete in the store";
        return std::nullopt;
    }
    return p;
}
