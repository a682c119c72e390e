#include "platform/window/ProgramEnd.h"

#include <QCoreApplication>
#include <QThread>

void RequestProgramEnd(int status) {
    // Before the event loop runs, exit() would only make every later loop (a message box's
    // too) return at once; main sees the start-up's outcome and returns instead.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(status);
}
