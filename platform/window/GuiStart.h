#pragma once
// Building the GUI application when the window system may be out of reach.

#include <QApplication>

#include <functional>
#include <memory>
#include <string>

// Builds the QApplication. Qt treats a window system it cannot reach (no DISPLAY, an X server
// that does not answer, no platform plugin) as fatal and aborts; here the toolkit's messages are
// held back while the application is built, and on that failure `onNoDisplay` runs instead,
// given the toolkit's first message as the reason and the command line as Qt left it, and the
// process ends at once with the status it returns. Otherwise the held messages are passed on.
using NoDisplayHandler = std::function<int(const std::string& reason, int argc, char** argv)>;
std::unique_ptr<QApplication> StartGuiApplication(int& argc, char** argv, NoDisplayHandler onNoDisplay);
