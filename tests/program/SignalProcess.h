#pragma once
// A signal to a child only while it runs: a QProcess that has ended gives pid 0, and kill(0, …)
// would reach every process of the test's group, the test runner's too.

#include <QProcess>

#include <csignal>
#include <sys/types.h>

inline bool SignalProcess(const QProcess& process, int signal) {
    const qint64 pid = process.processId();
    return pid > 0 && kill(static_cast<pid_t>(pid), signal) == 0;
}
