#pragma once
// sonivex-sessions: one command with a subcommand per task, each with its own options and --help.
// Exit status: 0 done, 1 an input refused or the output not written, 2 bad arguments.

#include <QStringList>

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitBadArguments = 2;

// Whether the subcommand `arguments` name draws plots and so needs a QApplication; the others
// run on a QCoreApplication, with no display, fonts or platform plugin involved.
bool SessionsCommandDrawsPlots(const QStringList& arguments);

// Runs the command line `arguments` (the program's name first).
int RunSessionsCommand(const QStringList& arguments);
