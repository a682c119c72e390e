#include "platform/window/MessageBox.h"

#include "platform/window/FrameWnd.h"
#include "platform/window/ModalDialog.h"
#include "platform/window/WinApp.h"
#include "platform/window/Wnd.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

std::string& Title() {
    static std::string title = "Sonivex";
    return title;
}

}  // namespace

void SetAppTitle(const std::string& utf8) { Title() = utf8; }

std::string AppTitle() { return Title(); }

int ShowMessageBox(QWidget* owner, const std::string& text, const char* caption) {
    // On the heap behind a guard: if the owner goes while the box is open, it takes the box.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(QString::fromStdString(caption ? std::string(caption) : AppTitle()));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    RunModal(*box);
    delete box.data();
    return IDOK;
}

int CWnd::MessageBox(const std::string& text, const char* caption, UINT) {
    return ShowMessageBox(Widget() ? Widget()->window() : nullptr, text, caption);
}

int AfxMessageBox(const std::string& text, UINT) {
    const CFrameWnd* main = AfxGetMainWnd();
    return ShowMessageBox(main ? main->Widget() : nullptr, text, nullptr);
}
