// sonivex-sessions: results across participants from the command line.
#include "results/SessionsCommand.h"

#include "platform/files/CoreDumps.h"
#include "store/StoreLocation.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QtMessageHandler g_qtMessages = nullptr;

// Qt's offscreen platform asks for the runtime folder, which a command run from a cron job or a
// plain ssh session lacks, and says so on every report; nothing of ours uses that folder.
void WithoutRuntimeFolderNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (g_qtMessages)
        g_qtMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

}  // namespace

int main(int argc, char* argv[]) {
    g_qtMessages = qInstallMessageHandler(WithoutRuntimeFolderNotice);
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
