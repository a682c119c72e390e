#pragma once
// The application title that captions every message box given no caption of its own, and the
// message box of the program as a whole.

#include "platform/window/WindowMessage.h"

#include <string>

class QWidget;

void SetAppTitle(const std::string& utf8);
std::string AppTitle();  // "Sonivex" until set

// A modal box with an OK button and no icon, captioned `caption` (null: the application title),
// owned by `owner` (may be null). Timers and posted messages go on being handled while it is
// open. Returns IDOK.
int ShowMessageBox(QWidget* owner, const std::string& text, const char* caption);

// A message box owned by the main window (none when there is no main window), captioned with
// the application title.
int AfxMessageBox(const std::string& text, UINT type = 0);
