// Records events as fast as it can and writes the sequence number of each one committed to the
// file descriptor it is given, until it is killed.
#include "store/SessionRecorder.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const int fd = std::atoi(argv[2]);
    RecorderOptions options;
    options.onCommitted = [fd](uint64_t seq) {
        if (write(fd, &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq)) std::_Exit(3);
    };
    SessionRecorder recorder(SqliteFile(argv[1]), options);
    if (!recorder.StoreAvailable()) return 4;
    SessionStart start;
    start.participant = "kill";
    recorder.BeginSession(start);
    for (int trial = 0;; ++trial) {
        recorder.Record(TrialPresented{0, 0, trial % 64, 125.0, 0.0125, 11364, 60, 100, 9});
        recorder.Record(PipPlayed{});
        recorder.Record(ToneSwitched{0, 0, true});
        for (int i = 0; i < 8; ++i) recorder.Record(SliderMoved{0, 0, 60 + i, 100 + i});
        recorder.Record(ToneSwitched{0, 0, false});
        recorder.Record(TrialAnswered{0, 0, 0, trial % 3 != 0, 67, 107, 131.5, 0.0, std::nullopt});
        if (trial % 10 == 0) recorder.Record(ProtocolSaved{0, "/tmp/Протокол.xls", true, ""});
        // Keep the queue from growing without end: the writer sets the pace.
        while (recorder.Unstored() > 500) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
