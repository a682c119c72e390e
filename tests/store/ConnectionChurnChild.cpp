// Opens and closes stores from eight threads at once, round after round, as the window, the
// recorder's writer and the pusher do at a start, then ends: status 0 once all is done.
#include "store/SessionStore.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    constexpr int kThreads = 8, kRounds = 40;
    std::atomic<int> failures{0};
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                SessionStore store(SqliteFile(std::string(argv[1]) + "/" + std::to_string(i) + ".sqlite"));
                --waiting;
                while (waiting > 0) std::this_thread::yield();
                if (!store.Open()) {
                    std::fprintf(stderr, "%s\n", store.Reason().c_str());
                    ++failures;
                }
            });
        }
        for (std::thread& t : threads) t.join();
    }
    return failures == 0 ? 0 : 1;
}
