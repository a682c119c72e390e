/*
 * Builds a workbook on disk through the caller's callback and reads the finished file back into
 * memory. Each failure sets *error and returns an empty string, so `error` must point to a string;
 * success leaves it untouched.
 */
#include "store/WorkbookFile.h"

#include "store/CNumbersOnThisThread.h"

#include <QFile>
#include <QTemporaryDir>

std::string WorkbookBytes(bool constantMemory, const std::function<bool(lxw_workbook*)>& fill, std::string* error) {
    const CNumbersOnThisThread cNumbers;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *error = "no temporary folder: " + folder.errorString().toStdString();
        return {};
    }
    const QByteArray path = (folder.path() + "/workbook.xlsx").toLocal8Bit();
    // The options take a bare char pointer, so the bytes need a named owner that outlives the
    // call.
    const QByteArray tmp = folder.path().toLocal8Bit();
    lxw_workbook_options options = {};
    if (constantMemory) options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (workbook == nullptr) {
        *error = "libxlsxwriter could not start a workbook";
        return {};
    }
    const bool written = fill(workbook);
    const lxw_error closed = workbook_close(workbook);  // frees the workbook whatever happened
    if (!written || closed != LXW_NO_ERROR) {
        *error = closed != LXW_NO_ERROR ? lxw_strerror(closed) : "a cell could not be written";
        return {};
    }
    // Read only after the close, which completes the file. The bytes must be copied out before
    // returning, because `folder` deletes its contents when it goes out of scope.
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString().toStdString();
        return {};
    }
    return file.readAll().toStdString();
}
