/*
 * Finds the help file beside the executable and hands it to the desktop's viewer. OpenHelpFile
 * searches with FindHelpFile; if that finds nothing or the viewer cannot be started, SayNoHelp
 * reports the path in a message box.
 */
#include "platform/window/Help.h"

#include "platform/window/MessageBox.h"
#include "platform/window/Wnd.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QString ExecutableBaseName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

void SayNoHelp(CWnd* owner, const std::string& text) {
    if (owner) {
        owner->MessageBox(text);
    } else {
        AfxMessageBox(text);
    }
}

}  // namespace

std::optional<QString> FindHelpFile(const QString& dir, const QString& baseName) {
    const QString wanted = baseName + QStringLiteral(".chm");
    // The directory is listed rather than one path tested, so that "Draw.CHM" is found even where
    // file names are case-sensitive. The base name must match exactly.
    for (const QFileInfo& file : QDir(dir).entryInfoList(QDir::Files | QDir::Readable)) {
        const QString name = file.fileName();
        // The length check rules out names with something in between: for "Draw", the file
        // "Draw.old.chm" has the right start and end but is too long.
        if (name.size() == wanted.size() && name.startsWith(baseName + QLatin1Char('.')) &&
            name.endsWith(QStringLiteral(".chm"), Qt::CaseInsensitive)) {
            return file.absoluteFilePath();
        }
    }
    return std::nullopt;
}

QString HelpFilePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(ExecutableBaseName() + QStringLiteral(".chm"));
}

void OpenHelpFile(CWnd* owner) {
    const std::optional<QString> file = FindHelpFile(QCoreApplication::applicationDirPath(), ExecutableBaseName());
    if (!file) {
        SayNoHelp(owner, QCoreApplication::translate("Help", "Справка не найдена: файл %1 отсутствует.")
                             .arg(HelpFilePath())
                             .toStdString());
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(*file))) {
        SayNoHelp(owner,
                  QCoreApplication::translate("Help", "Не удалось открыть справку: файл %1.").arg(*file).toStdString());
    }
}
