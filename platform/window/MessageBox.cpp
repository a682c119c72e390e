#include "platform/window/MessageBox.h"

#include "platform/window/FrameWnd.h"
#include "platform/window/ModalDialog.h"
#include "platform/window/WinApp.h"
#include "platform/window/Wnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QAbstractButton>
#include <QWidget>

namespace {

std::string& Title() {
    static std::string title = "Sonivex";
    return title;
}

// A question has no Cancel: Esc and the close button, which Qt turns into "No", are ignored.
class OnlyAnAnswerCloses final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
        // The box ends through done() (its buttons, or a refusal), which sends no close event.
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void SetAppTitle(const std::string& utf8) { Title() = utf8; }

std::string AppTitle() { return Title(); }

int ShowMessageBox(QWidget* owner, const std::string& text, const char* caption, UINT type) {
    // On the heap behind a guard: if the owner goes while the box is open, it takes the box.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(QString::fromStdString(caption ? std::string(caption) : AppTitle()));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    box->setWindowModality(Qt::ApplicationModal);
    if (type != MB_YESNO) {
        box->setStandardButtons(QMessageBox::Ok);
        RunModal(*box);
        delete box.data();
        return IDOK;
    }
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    QAbstractButton* no = box->button(QMessageBox::No);
    yes->setText(QCoreApplication::translate("MessageBox", "Да"));
    no->setText(QCoreApplication::translate("MessageBox", "Нет"));
    box->setDefaultButton(QMessageBox::Yes);
    OnlyAnAnswerCloses filter;
    box->installEventFilter(&filter);
    RunModal(*box);
    int answer = 0;
    if (box) {
        if (box->clickedButton() == yes) answer = IDYES;
        if (box->clickedButton() == no) answer = IDNO;
        box->removeEventFilter(&filter);
    }
    delete box.data();
    return answer;
}

int CWnd::MessageBox(const std::string& text, const char* caption, UINT type) {
    return ShowMessageBox(Widget() ? Widget()->window() : nullptr, text, caption, type);
}

int AfxMessageBox(const std::string& text, UINT type) {
    const CFrameWnd* main = AfxGetMainWnd();
    return ShowMessageBox(main ? main->Widget() : nullptr, text, nullptr, type);
}
