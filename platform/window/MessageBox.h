#pragma once
// The application title that captions every message box given no caption of its own, and the
// message box of the program as a whole.

#include "platform/window/WindowMessage.h"

#include <string>

class QWidget;

void SetAppTitle(const std::string& utf8);
std::string AppTitle();  // "Sonivex" until set

// A modal box with no icon, captioned `caption` (null: the application title), owned by `owner`
// (may be null). Timers and posted messages go on being handled while it is open.
//   MB_OK     an OK button; returns IDOK.
//   MB_YESNO  the buttons "Да" (the default) and "Нет"; returns IDYES or IDNO. As a box without
//             a Cancel button, Esc and the window's close button do not answer it; only when the
//             program refuses modal windows (it is ending) does it close unanswered, returning 0.
int ShowMessageBox(QWidget* owner, const std::string& text, const char* caption, UINT type = 0);

// A message box owned by the main window (none when there is no main window), captioned with
// the application title; `type` as above.
int AfxMessageBox(const std::string& text, UINT type = 0);
