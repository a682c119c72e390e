// What the session store costs a study: how long a write call holds the calling (window) thread
// over a whole study, the store's size after it, and the time to open a store of 1,000 sessions
// and find the session to resume with its summary and its events.
//   sonivex-store-bench [FOLDER] [SLIDER_MOVES_PER_TRIAL]
//   sonivex-store-bench FOLDER --replay STORE
// --replay: the write calls of the newest finished session in STORE (a real study's, as the
// program recorded it), made again into a new store, as fast as they go and one every 0.5 ms.
#include "store/SessionRecorder.h"
#include "store/StoreSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One participant's events: the range test, 48 trials (16 cells excluded), each with two pips,
// the tone on and off and `sliders` slider reports, then the answer.
std::vector<SessionEvent> StudyEvents(int sliders) {
    std::vector<SessionEvent> events;
    events.push_back(SweepStarted{0, 0, SweepDirection::Rising});
    events.push_back(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, 3840000, true, 167.33});
    events.push_back(SweepStarted{0, 1, SweepDirection::Falling});
    events.push_back(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, 2880000, true, 13000.0});
    events.push_back(CellsExcluded{0, 167.33, 13000.0, 0x81});
    for (int trial = 0; trial < 48; ++trial) {
        const int cell = 8 + trial;
        events.push_back(TrialPresented{0, 0, cell, 250.0, 0.0125, 11364, 60, 100, 10u + 9u * trial});
        events.push_back(PipPlayed{});
        events.push_back(ToneSwitched{0, 0, true});
        for (int i = 0; i < sliders; ++i) events.push_back(SliderMoved{0, 0, 50 + i % 30, 100 + i % 7});
        events.push_back(ToneSwitched{0, 0, false});
        events.push_back(PipPlayed{});
        events.push_back(TrialAnswered{0, 0, 0, trial % 5 != 0, 62, 103, 262.5, 0.0, std::nullopt});
    }
    events.push_back(ProtocolSaved{0, "/home/lab/Протокол участника.xls", true, ""});
    return events;
}

SessionStart Start(const char* participant) {
    SessionStart s;
    s.programVersion = "1.0";
    s.seed = 37;
    s.draws = 1;
    s.participant = participant;
    s.researcherNameDative = "руководителю исследования ";
    s.researcherAddress = "указанному в инструкции к исследованию";
    s.audioBackend = "portaudio";
    s.deviceName = "pulse";
    s.hostApi = "ALSA";
    s.reportedLatencyMs = 20.0;
    return s;
}

struct CallTimes {
    std::vector<double> micros;
    // One call timed on the calling thread, then `gap` before the next, as a UI would leave.
    template <typename Call>
    void Time(Call call, std::chrono::microseconds gap) {
        const auto t0 = Clock::now();
        call();
        micros.push_back(Micros(Clock::now() - t0));
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
    }
    void Report(const char* what) {
        const size_t worstAt = static_cast<size_t>(std::max_element(micros.begin(), micros.end()) - micros.begin());
        std::sort(micros.begin(), micros.end());
        const auto at = [&](double q) {
            return micros[static_cast<size_t>(q * static_cast<double>(micros.size() - 1))];
        };
        std::printf("%-44s %7zu calls  median %6.2f us  p99 %7.2f us  worst %8.2f us (call %zu)\n", what, micros.size(),
                    at(0.5), at(0.99), micros.back(), worstAt);
    }
};

// Every call of a whole study timed on the calling thread; `gap` between events as a UI would.
std::string WholeStudy(const std::string& path, int sliders, std::chrono::microseconds gap, CallTimes& times) {
    SessionRecorder recorder(SqliteFile(path));
    if (!recorder.StoreAvailable()) {
        std::fprintf(stderr, "%s\n", recorder.OpenMessage().c_str());
        std::exit(1);
    }
    const auto timed = [&](auto call) { times.Time(call, gap); };
    std::string id;
    timed([&] { id = recorder.BeginSession(Start("P-01")); });
    for (SessionEvent& e : StudyEvents(sliders)) timed([&] { recorder.Record(std::move(e)); });
    timed([&] { recorder.EndSession(11, true); });
    const auto t0 = Clock::now();
    recorder.Flush();
    std::printf("  flush at the end: %.1f ms\n", Millis(Clock::now() - t0));
    return id;
}

void Exec(QSqlQuery& query, const QString& sql, const QVariantList& values = {}) {
    query.prepare(sql);
    for (const QVariant& v : values) query.addBindValue(v);
    if (!query.exec()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(query.lastError().text()));
        std::exit(1);
    }
}

// 999 more copies of the session, started an hour apart back from now; the newest three are
// finished, the fourth is open: the one the start-up question finds.
void CloneSessions(const std::string& path, const std::string& id, int64_t nowMs) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-clone");
    db.setDatabaseName(QString::fromStdString(path));
    db.open();
    QSqlQuery query(db);
    db.transaction();
    const QString source = QString::fromStdString(id);
    const char* tables[] = {"sweeps", "exclusions", "trials", "trial_events", "answers", "protocol_saves"};
    for (int n = 1; n < 1000; ++n) {
        const QString copy = QString("bench-%1").arg(n, 4, 10, QChar('0'));
        const qlonglong started = nowMs - n * 3600LL * 1000;
        const QString state = n < 3 ? "finished" : n == 3 ? "open" : (n % 10 == 0 ? "abandoned" : "finished");
        Exec(query,
             "INSERT INTO sessions SELECT ?, program_version, ?, ?, seed, start_draws, participant, "
             "researcher_name_dative, researcher_address, audio_backend, device_name, host_api, reported_latency_ms, "
             "underruns, ? FROM sessions WHERE id = ?",
             {copy, started, started + 3000000, state, source});
        for (const char* table : tables) {
            // Column lists are fixed here; only the values are bound.
            QSqlQuery columns(db);
            columns.exec(QString("SELECT * FROM %1 LIMIT 0").arg(table));
            QStringList names;
            for (int c = 1; c < columns.record().count(); ++c) names << columns.record().fieldName(c);
            Exec(query,
                 QString("INSERT INTO %1 SELECT ?, %2 FROM %1 WHERE session_id = ?").arg(table, names.join(", ")),
                 {copy, source});
        }
        // The open one stopped after half its answers.
        if (n == 3) Exec(query, "DELETE FROM answers WHERE session_id = ? AND order_index >= 24", {copy});
    }
    Exec(query, "UPDATE sessions SET started_at_ms = ? WHERE id = ?",
         {qlonglong(nowMs - 1000 * 3600LL * 1000), source});
    db.commit();
    query.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench-clone");
}

double FileMiB(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0);
}

// A real study's calls made again: its start, its events in order, its end.
void ReplayStudy(const std::string& path, const SessionLog& real, std::chrono::microseconds gap, CallTimes& times) {
    SessionRecorder recorder(SqliteFile(path));
    const auto timed = [&](auto call) { times.Time(call, gap); };
    SessionStart start = real.start;
    start.id.clear();
    start.startedAtMs = 0;
    timed([&] { recorder.BeginSession(start); });
    for (const LoggedEvent& logged : real.events) timed([&] { recorder.Record(logged.event); });
    timed([&] { recorder.EndSession(real.end ? real.end->underruns : 0, true); });
    recorder.Flush();
}

int Replay(const std::string& folder, const std::string& store) {
    SessionStore reader(SqliteFile(store));
    std::string newest;  // the sessions come by start: the newest finished one last
    if (reader.OpenToRead()) {
        for (const SessionSummary& s : reader.ListSessions().value_or(std::vector<SessionSummary>())) {
            if (s.state == SessionState::Finished) newest = s.id;
        }
    }
    const std::optional<SessionLog> real = newest.empty() ? std::nullopt : reader.LoadSession(newest);
    if (!real) {
        std::fprintf(stderr, "%s holds no finished session\n", store.c_str());
        return 1;
    }
    size_t sliders = 0, trials = 0;
    for (const LoggedEvent& logged : real->events) {
        sliders += std::holds_alternative<SliderMoved>(logged.event);
        trials += std::holds_alternative<TrialPresented>(logged.event);
    }
    std::printf("Replay of session %s from %s: %zu events, %zu trials, %zu slider moves\n", real->start.id.c_str(),
                store.c_str(), real->events.size(), trials, sliders);
    CallTimes burst, paced;
    ReplayStudy(folder + "/replay-burst.sqlite", *real, std::chrono::microseconds(0), burst);
    burst.Report("write calls, the real study as fast as it goes");
    ReplayStudy(folder + "/replay-paced.sqlite", *real, std::chrono::microseconds(500), paced);
    paced.Report("write calls, one event every 0.5 ms");
    std::printf("store after the study: %.2f MiB\n", FileMiB(folder + "/replay-paced.sqlite"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : "/tmp/sonivex-store-bench";
    if (argc == 4 && std::string(argv[2]) == "--replay") {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return Replay(folder, argv[3]);
    }
    const int sliders = argc > 2 ? std::atoi(argv[2]) : 100;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::printf("Session store benchmark in %s, %d slider reports per trial\n", folder.c_str(), sliders);

    CallTimes burst, paced;
    const std::string burstPath = folder + "/burst.sqlite";
    WholeStudy(burstPath, sliders, std::chrono::microseconds(0), burst);
    burst.Report("write calls, a whole study as fast as it goes");
    const std::string pacedPath = folder + "/paced.sqlite";
    const std::string id = WholeStudy(pacedPath, sliders, std::chrono::microseconds(500), paced);
    paced.Report("write calls, one event every 0.5 ms");
    std::printf("store after one study: %.2f MiB (%zu events)\n", FileMiB(pacedPath), StudyEvents(sliders).size());

    using namespace std::chrono;
    const int64_t nowMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto c0 = Clock::now();
    CloneSessions(pacedPath, id, nowMs);
    std::printf("store of 1000 sessions: %.1f MiB (made in %.1f s)\n", FileMiB(pacedPath),
                duration<double>(Clock::now() - c0).count());

    for (int round = 0; round < 3; ++round) {
        const auto t0 = Clock::now();
        SessionRecorder recorder(SqliteFile(pacedPath));
        const auto t1 = Clock::now();
        const auto candidate = recorder.FindResumable(24LL * 3600 * 1000);
        const std::string question = candidate ? ResumeQuestion(*candidate) : "";
        const auto t2 = Clock::now();
        const auto log = candidate ? recorder.LoadSession(candidate->id) : std::nullopt;
        const auto t3 = Clock::now();
        if (!candidate || candidate->id != "bench-0003" || !log) {
            std::fprintf(stderr, "the resumable session was not found\n");
            return 1;
        }
        std::printf(
            "1000 sessions: open and check %.1f ms, find and summarise %.1f ms (total %.1f ms), "
            "load its %zu events %.1f ms\n",
            Millis(t1 - t0), Millis(t2 - t1), Millis(t2 - t0), log->events.size(), Millis(t3 - t2));
    }
    return 0;
}
