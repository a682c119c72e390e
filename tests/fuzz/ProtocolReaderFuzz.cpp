// libFuzzer target: any bytes as a protocol file, through the strict reader that import, pool
// and report use. A refusal is the expected outcome; a crash, a hang or a leak is a finding.
#include "results/ProtocolReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ParticipantResults results;
    ProtocolFault fault;
    if (!ParseProtocol(bytes, &results, &fault)) {
        (void)ProtocolFaultText("fuzz.xls", fault);
        return 0;
    }
    (void)ProtocolSessionId(bytes);
    return 0;
}
