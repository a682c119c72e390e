// libFuzzer target: any bytes as a session store file, opened to read as list, export, pool and
// report open it, with every session loaded as they load it: as results (pool, report) and, for
// a recorded one, as its events, their tables and the protocol of the state they lead to
// (export). A refusal is the expected outcome; a crash, a hang or a leak is a finding.
#include "protocol/ProtocolText.h"
#include "record/RandomSource.h"
#include "results/StoreResults.h"
#include "store/CompanionFiles.h"
#include "store/ResumeState.h"
#include "store/SessionStore.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path g_folder;

void RemoveFolder() { std::filesystem::remove_all(g_folder); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);  // Qt SQL loads its drivers through it
    std::string pattern = (std::filesystem::temp_directory_path() / "sonivex-fuzz-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_folder = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = g_folder / "store.sqlite";
    // Each input alone: no journal of the one before.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path.string() + suffix);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    SessionStore store(SqliteFile(path.string()));
    if (!store.OpenToRead()) return 0;
    const auto sessions = store.ListSessions();
    if (!sessions) return 0;
    for (const SessionSummary& summary : *sessions) {
        ParticipantResults results;
        std::string error;
        (void)LoadResults(store, summary, path.string(), &results, &error);
        if (summary.state == SessionState::Imported) continue;
        const std::optional<SessionLog> log = store.LoadSession(summary.id);
        if (!log) continue;
        (void)TrialsCsv(*log);
        (void)SessionJson(*log);
        StudyRecord record;
        LcgRandom random;
        ApplyResumeState(ReduceSession(*log), record, random);
        (void)ProtocolText(record, ProtocolDay(log->start.startedAtMs));
    }
    return 0;
}
