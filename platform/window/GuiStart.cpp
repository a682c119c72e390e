/*
 * Builds the QApplication with a message handler of its own in place. HoldMessage queues ordinary
 * messages in g_start; a fatal one ends the process through the caller's handler. If construction
 * succeeds, the previous handler returns and the queue is replayed through it in order.
 */
#include "platform/window/GuiStart.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Owns copies of the strings, because the pointers in a QMessageLogContext last only for the
// handler's call.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

struct StartState {
    std::mutex mutex;
    std::vector<HeldMessage> held;
    NoDisplayHandler onNoDisplay;
    int* argc = nullptr;
    char** argv = nullptr;
};

StartState g_start;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::unique_lock lock(g_start.mutex);
    if (type != QtFatalMsg) {
        g_start.held.push_back({type, context.file, context.line, context.function, context.category, text});
        return;
    }
    // The application is half built: nothing may unwind or tear it down, so the process ends here.
    const QString reason = g_start.held.empty() ? text.section(QLatin1Char('\n'), 0, 0) : g_start.held.front().text;
    // The mutex is not recursive: a Qt message logged by onNoDisplay would come back into
    // HoldMessage and deadlock if it were still held.
    lock.unlock();
    const int status = g_start.onNoDisplay(reason.trimmed().toStdString(), *g_start.argc, g_start.argv);
    // _Exit runs no destructors or exit handlers and need not flush stdio, so output is flushed by
    // hand.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

std::unique_ptr<QApplication> StartGuiApplication(int& argc, char** argv, NoDisplayHandler onNoDisplay) {
    g_start.onNoDisplay = std::move(onNoDisplay);
    g_start.argc = &argc;
    g_start.argv = argv;
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);

    std::vector<HeldMessage> held;
    {
        std::lock_guard lock(g_start.mutex);
        held.swap(g_start.held);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file.constData(), message.line, message.function.constData(),
                                         message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    return application;
}
