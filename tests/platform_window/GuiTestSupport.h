#pragma once
// Helpers for tests that run real windows offscreen: the one QApplication of the test
// process, and a watcher that handles modal boxes as they appear.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

// The test process's application, created on first use and kept to the end of the process.
inline QApplication& GuiApp() {
    static int argc = 1;
    static char name[] = "sonivex-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Presses a message box's OK button (or accepts any other dialog, or closes the widget).
inline void PressOk(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->accept();
        return;
    }
    modal->close();
}

// While it lives, every modal widget that appears is recorded and then handed to `action`
// (by default PressOk), once. It polls from a timer, so it works inside the box's own loop.
class ModalBoxWatcher {
public:
    struct Box {
        QString text;     // a message box's text, else empty
        QString caption;  // the window title
        bool hasIcon = false;
        QStringList buttons;  // the texts of a message box's buttons
        QWidget* parent = nullptr;
    };
    using Action = std::function<void(QWidget*)>;

    explicit ModalBoxWatcher(Action action = PressOk, int pollMs = 10) : m_action(std::move(action)) {
        GuiApp();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(pollMs);
    }

    const std::vector<Box>& Boxes() const { return m_boxes; }

    // Runs the event loop until `count` boxes have been seen; false on time-out.
    bool WaitForBoxes(size_t count, int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (m_boxes.size() < count && clock.elapsed() < timeoutMs) QTest::qWait(5);
        return m_boxes.size() >= count;
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_handled.data() || m_busy) return;
        m_handled = modal;
        Box box;
        box.caption = modal->windowTitle();
        box.parent = modal->parentWidget();
        if (auto* message = qobject_cast<QMessageBox*>(modal)) {
            box.text = message->text();
            box.hasIcon = message->icon() != QMessageBox::NoIcon;
            for (QAbstractButton* button : message->buttons()) box.buttons << button->text();
        }
        m_boxes.push_back(box);
        // The action may spin a loop of its own; meanwhile this box counts as handled.
        m_busy = true;
        if (m_action) m_action(modal);
        m_busy = false;
    }

    Action m_action;
    QTimer m_timer;
    QPointer<QWidget> m_handled;
    bool m_busy = false;
    std::vector<Box> m_boxes;
};
