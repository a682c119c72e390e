// Reads every protocol file named on the command line as `import` will: the strict reader, all
// files held in memory at once. Prints the count, the time and the peak memory.
#include "results/ProtocolReader.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

int main(int argc, char* argv[]) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<ParticipantResults> participants;
    participants.reserve(static_cast<size_t>(argc));
    int refused = 0;
    for (int i = 1; i < argc; ++i) {
        ParticipantResults results;
        ProtocolFault fault;
        if (ReadProtocolFile(argv[i], &results, &fault)) participants.push_back(std::move(results));
        else std::fprintf(stderr, "%s\n", ProtocolFaultText(argv[i], fault).c_str()), ++refused;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("read %zu protocols (%d refused) in %.3f s, %.1f µs each; peak memory %.1f MB\n", participants.size(),
                refused, seconds, seconds * 1e6 / static_cast<double>(argc - 1), static_cast<double>(usage.ru_maxrss) / 1024.0);
    return refused == 0 ? 0 : 1;
}
