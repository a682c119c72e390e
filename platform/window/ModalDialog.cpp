#include "platform/window/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace {

bool g_refused = false;

}  // namespace

int RunModal(QDialog& dialog) {
    if (g_refused) {
        dialog.reject();
        return dialog.result();
    }
    QWidget* parent = dialog.parentWidget();
    const QPointer<QWidget> owner = parent ? parent->window() : QApplication::activeWindow();
    // The dialog may be gone when exec() returns (its owner took it along): only the guard is used after.
    const int result = dialog.exec();
    if (owner && owner->isVisible()) owner->activateWindow();
    return result;
}

void RefuseModalDialogs(bool refuse) {
    g_refused = refuse;
    if (refuse) EndModalDialogs();
}

void EndModalDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
    }
}
