/*
 * Carries signals from OnSignal, which can interrupt the program at almost any point, through
 * g_pipe to ReadSignals in the event loop, which calls the handler. The pipe and the saved
 * dispositions are process-wide, so the constructor sets them up for one object and its destructor
 * takes them down.
 */
#include "platform/window/CloseSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kSignalCount];

// Async-signal-safe: one write, errno kept. A full pipe drops the signal: plenty are queued.
void OnSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    const ssize_t written = write(g_pipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

void ClosePipe() {
    for (int& end : g_pipe) {
        if (end >= 0) close(end);
        end = -1;
    }
}

}  // namespace

CloseSignals::CloseSignals(Handler onSignal) : m_onSignal(std::move(onSignal)) {
    // An open pipe means another instance is installed: this one stays uninstalled and leaves it
    // alone. O_NONBLOCK keeps the write in OnSignal from blocking and lets ReadSignals stop once
    // the pipe is empty.
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignalCount; ++i) {
        // If SIGINT fails, at i = 2, the loop restores signals 1 and 0.
        if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            while (i-- > 0) sigaction(kSignals[i], &g_previous[i], nullptr);
            ClosePipe();
            return;
        }
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { ReadSignals(); });
    m_bInstalled = true;
}

CloseSignals::~CloseSignals() {
    if (!m_bInstalled) return;
    // The handlers go first, so that no signal writes to a closed pipe; the notifier goes before
    // the descriptor it watches.
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ClosePipe();
}

void CloseSignals::ReadSignals() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t count = read(g_pipe[0], bytes, sizeof bytes);
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i) {
            if (m_onSignal) m_onSignal(bytes[i]);
        }
    }
}
