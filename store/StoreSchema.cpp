#include "store/StoreSchema.h"

namespace {

// Version 1: the session and one table per kind of event. Every event row is keyed by the
// session and its sequence number, so a session's events come back in order and a copy pushed
// to another server stays the same rows.
const SchemaStep kBaseTables{
    1,
    {
        "CREATE TABLE schema_version (version INTEGER NOT NULL)",
        "CREATE TABLE sessions ("
        " id TEXT PRIMARY KEY,"
        " program_version TEXT NOT NULL,"
        " started_at_ms BIGINT NOT NULL,"
        " ended_at_ms BIGINT,"
        " seed INTEGER NOT NULL,"
        " start_draws BIGINT NOT NULL,"
        " participant TEXT NOT NULL,"
        " researcher_name_dative TEXT NOT NULL,"
        " researcher_address TEXT NOT NULL,"
        " audio_backend TEXT NOT NULL,"
        " device_name TEXT NOT NULL,"
        " host_api TEXT NOT NULL,"
        " reported_latency_ms DOUBLE PRECISION,"
        " underruns INTEGER,"
        " state TEXT NOT NULL)",
        "CREATE TABLE session_facts ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " name TEXT NOT NULL,"
        " seq BIGINT NOT NULL,"
        " at_ms BIGINT NOT NULL,"
        " value_text TEXT NOT NULL,"
        " value_number DOUBLE PRECISION,"
        " PRIMARY KEY (session_id, name))",
        "CREATE TABLE resumes ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " seq BIGINT NOT NULL,"
        " at_ms BIGINT NOT NULL,"
        " program_version TEXT NOT NULL,"
        " PRIMARY KEY (session_id, seq))",
        "CREATE TABLE sweeps ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " seq BIGINT NOT NULL,"
        " at_ms BIGINT NOT NULL,"
        " event TEXT NOT NULL,"  // start, stop
        " test_index INTEGER NOT NULL,"
        " direction TEXT NOT NULL,"  // rising, falling
        " stopped_by TEXT,"          // key, timeout (stops only)
        " samples_played INTEGER,"
        " limit_hz DOUBLE PRECISION,"  // the limit stored; NULL when none was
        " PRIMARY KEY (session_id, seq))",
        "CREATE TABLE exclusions ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " seq BIGINT NOT NULL,"
        " at_ms BIGINT NOT NULL,"
        " mean_low_hz DOUBLE PRECISION NOT NULL,"
        " mean_high_hz DOUBLE PRECISION NOT NULL,"
        " excluded_rows INTEGER NOT NULL,"  // bit k: frequency index k
        " excluded_cells INTEGER NOT NULL,"
        " PRIMARY KEY (session_id, seq))",
        "CREATE TABLE trials ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " seq BIGINT NOT NULL,"
        " at_ms BIGINT NOT NULL,"
        " order_index INTEGER NOT NULL,"
        " cell INTEGER NOT NULL,"
        " freq_index INTEGER NOT NULL,"
        " dur_index INTEGER NOT NULL,"
        " carrier_hz DOUBLE PRECISION NOT NULL,"
        " sigma_s DOUBLE PRECISION NOT NULL,"
        " pip_samples INTEGER NOT NULL,"
        " start_note INTEGER NOT NULL,"
        " start_cent INTEGER NOT NULL,"
        " draws BIGINT NOT NULL,"
        " PRIMARY KEY (session_id, seq))",
        "CREATE TABLE trial_events ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " seq BIGINT NOT NULL,"
        " at_ms BIGINT NOT NULL,"
        " order_index INTEGER NOT NULL,"
        " event TEXT NOT NULL,"  // pip, tone_on, tone_off, slider
        " note INTEGER,"         // sliders only
        " cent INTEGER,"
        " PRIMARY KEY (session_id, seq))",
        "CREATE TABLE answers ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " seq BIGINT NOT NULL,"
        " at_ms BIGINT NOT NULL,"
        " order_index INTEGER NOT NULL,"
        " cell INTEGER NOT NULL,"
        " answer TEXT NOT NULL,"  // matched, refused
        " final_note INTEGER NOT NULL,"
        " final_cent INTEGER NOT NULL,"
        " matched_hz DOUBLE PRECISION,"
        " semitones DOUBLE PRECISION,"
        " response_ms BIGINT,"
        " PRIMARY KEY (session_id, seq))",
        "CREATE TABLE protocol_saves ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " seq BIGINT NOT NULL,"
        " at_ms BIGINT NOT NULL,"
        " path TEXT NOT NULL,"
        " ok INTEGER NOT NULL,"
        " reason TEXT NOT NULL,"
        " PRIMARY KEY (session_id, seq))",
    },
};

// Version 2: the start-up question looks for the newest open session.
const SchemaStep kResumeLookupIndex{
    2,
    {
        "CREATE INDEX sessions_by_state_and_start ON sessions (state, started_at_ms)",
    },
};

// Version 3: protocol files taken into the store, each a session of its own (state 'imported')
// that holds what the file holds and no events, each file once by its SHA-256; and, in a
// booth's store, which sessions went to which server.
const SchemaStep kImportsAndPushes{
    3,
    {
        "CREATE TABLE imported_protocols ("
        " session_id TEXT PRIMARY KEY REFERENCES sessions (id),"
        " sha256 TEXT NOT NULL UNIQUE,"  // of the file's bytes, in hex
        " source_path TEXT NOT NULL,"    // the file as it was named when imported
        " imported_at_ms BIGINT NOT NULL,"
        " protocol_date TEXT NOT NULL,"  // as its second line prints it; may be empty
        " low_limit_hz DOUBLE PRECISION NOT NULL,"
        " high_limit_hz DOUBLE PRECISION NOT NULL)",
        "CREATE TABLE imported_grid ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " axis TEXT NOT NULL,"  // carrier (Hz), width (the envelope's sigma, ms)
        " grid_index INTEGER NOT NULL,"
        " value DOUBLE PRECISION NOT NULL,"
        " PRIMARY KEY (session_id, axis, grid_index))",
        "CREATE TABLE imported_cells ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " cell INTEGER NOT NULL,"        // frequency index * 8 + duration index
        " answer TEXT NOT NULL,"         // matched, refused, excluded, untested
        " matched_hz DOUBLE PRECISION,"  // matched cells only
        " semitones DOUBLE PRECISION,"   // as the protocol prints them
        " PRIMARY KEY (session_id, cell))",
        "CREATE TABLE pushes ("
        " session_id TEXT NOT NULL REFERENCES sessions (id),"
        " target TEXT NOT NULL,"  // the server's URL, which never holds a password
        " pushed_at_ms BIGINT NOT NULL,"
        " state TEXT NOT NULL,"  // the session's state when it was pushed
        " PRIMARY KEY (session_id, target))",
    },
};

// Version 4: which program holds which session, so that another program on the same store
// neither offers nor gives up a session still running. The row goes at a normal end; a killed
// program's row stays, and is stale once its process is gone (same host) or its heartbeat old.
const SchemaStep kSessionLeases{
    4,
    {
        "CREATE TABLE session_leases ("
        " session_id TEXT PRIMARY KEY REFERENCES sessions (id),"
        " host TEXT NOT NULL,"
        " pid BIGINT NOT NULL,"
        " heartbeat_at_ms BIGINT NOT NULL)",
    },
};

}  // namespace

const std::vector<SchemaStep>& SchemaSteps() {
    static const std::vector<SchemaStep> steps{kBaseTables, kResumeLookupIndex, kImportsAndPushes, kSessionLeases};
    return steps;
}

int CurrentSchemaVersion() { return SchemaSteps().back().version; }
