// sonivex-sessions: results across participants from the command line.
#include "results/SessionsCommand.h"

#include "platform/files/CoreDumps.h"
#include "store/StoreLocation.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    QStringList arguments;
    bool server = false;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        server = server || IsServerUrl(argv[i]) || std::strstr(argv[i], "postgres") != nullptr;
    }
    // A server's password, from PGPASSWORD or read by libpq from a pgpass file, stays out of a
    // core dump (and out of reach of the user's other processes).
    if (PasswordInEnvironment() || server) KeepOutOfCoreDumps();
    // Qt sees the program's name alone: it would take options such as -session for its own.
    static int qtArgc = 1;
    std::unique_ptr<QCoreApplication> app;
    if (SessionsCommandDrawsPlots(arguments)) {
        // The plots are drawn into a file, never on a screen: no display is needed or used.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(qtArgc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(qtArgc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("sonivex-sessions"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONIVEX_VERSION));
    return RunSessionsCommand(arguments);
}
