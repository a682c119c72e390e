#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) become close requests on the
// UI thread: the handler only writes the signal's number into a pipe, whose reading end the
// event loop watches.

#include <QObject>

#include <functional>

class QSocketNotifier;

class CloseSignals : public QObject {
public:
    using Handler = std::function<void(int signal)>;

    // Installs the handlers; `onSignal` then runs on this thread, from the event loop, once for
    // each signal received. One instance at a time.
    explicit CloseSignals(Handler onSignal);
    // The signals' earlier dispositions come back.
    ~CloseSignals() override;
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    // FALSE when the pipe or a handler could not be set up (the signals then keep their
    // earlier dispositions).
    bool IsInstalled() const { return m_bInstalled; }

private:
    void ReadSignals();

    Handler m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    bool m_bInstalled = false;
};
