#include "app/SessionPushing.h"

#include "platform/files/CoreDumps.h"
#include "record/TerminalText.h"
#include "store/SessionPusher.h"
#include "store/SessionRecorder.h"
#include "store/StoreLocation.h"

#include <cctype>
#include <cstdio>

namespace {

// The driver's words may run over several lines; stderr gets one per round.
std::string OneLine(const std::string& text) {
    std::string line;
    bool space = false;
    bool lineBreak = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            lineBreak = lineBreak || c == '\n';
            continue;
        }
        if (space && !line.empty()) line += lineBreak ? "; " : " ";
        space = lineBreak = false;
        line += c;
    }
    return line;
}

// The server's words and its URL are outside text: no control character of theirs reaches the terminal.
void Tell(const std::string& message) {
    std::fprintf(stderr, "sonivex: push: %s\n", EscapeControls(OneLine(message)).c_str());
}

}  // namespace

std::unique_ptr<SessionPusher> StartPushing(const SessionRecorder& recorder, const std::string& url, int timeLimitMs) {
    if (url.empty()) return nullptr;
    KeepOutOfCoreDumps();  // libpq may read the server's password from a pgpass file and keep it
    if (!recorder.StoreAvailable()) {
        std::string ignored;
        const auto server = ServerConnection(url, &ignored);
        Tell("the session store cannot be used: nothing is pushed to " + (server ? ServerUrl(*server) : "the server"));
        return nullptr;
    }
    PusherOptions options;
    options.timeLimitMs = timeLimitMs;
    options.onDone = [](const PushOutcome& outcome) { Tell(outcome.message); };
    auto pusher = std::make_unique<SessionPusher>(SqliteFile(recorder.Path()), url, options);
    pusher->PushUnsent();
    return pusher;
}

bool FinishPushing(SessionPusher& pusher, int graceMs) {
    if (pusher.WaitIdle(graceMs)) return true;
    Tell("still under way at the close, given up: what it did not send goes at the next start");
    return false;
}
