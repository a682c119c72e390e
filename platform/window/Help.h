#pragma once
// The help file: named after the executable with the extension ".chm", beside it. The program
// brings no help content of its own; when there is no such file it says so.

#include <QString>

#include <optional>

class CWnd;

// The file <dir>/<baseName>.chm, the extension in any case; nothing when there is none.
std::optional<QString> FindHelpFile(const QString& dir, const QString& baseName);

// The path looked for beside the executable: <applicationDirPath>/<executable base name>.chm.
QString HelpFilePath();

// Opens the help file beside the executable with the desktop's viewer; when there is none (or
// it cannot be opened) a message box owned by `owner` names the path looked for.
void OpenHelpFile(CWnd* owner);
