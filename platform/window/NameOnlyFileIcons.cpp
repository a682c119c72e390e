/*
 * Works from the directory flag and the file name: a directory is settled first, other entries by
 * glob match, with a generic text as the last resort.
 */
#include "platform/window/NameOnlyFileIcons.h"

#include <QCoreApplication>
#include <QMimeDatabase>

QIcon NameOnlyFileIcons::icon(const QFileInfo& info) const { return icon(info.isDir() ? Folder : File); }

QString NameOnlyFileIcons::type(const QFileInfo& info) const {
    if (info.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    // The globs only: never the file's contents.
    const QList<QMimeType> byName = QMimeDatabase().mimeTypesForFileName(info.fileName());
    // A name may match no glob, and a matched type may have no description.
    if (!byName.isEmpty() && !byName.first().comment().isEmpty()) return byName.first().comment();
    return QCoreApplication::translate("QAbstractFileIconProvider", "File");
}
