// Message boxes: modal, OK or a yes/no question, no icon, the application title by default, and
// a nested loop that keeps timers and posted messages flowing.

#include "platform/window/MessageBox.h"
#include "platform/window/ModalDialog.h"
#include "tests/platform_window/TestForm.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

namespace {

// Both calls block in the box's own loop until the watcher's poll finds the box and PressOk()
// clicks OK. The facts checked afterwards come from the copy taken in Poll() before the click,
// since the boxes themselves are already dismissed.
TEST_F(FormTest, MessageBoxShowsTextCaptionAndOnlyOk) {
    Show();
    ModalBoxWatcher watcher;
    const std::string text = "Время теста истекло.\n\nЕсли Вы так и не нажали на кнопку остановки,\nто проверьте.";
    EXPECT_EQ(view.MessageBox(text, nullptr, MB_OK), IDOK);
    // Leaving out the last argument must act like MB_OK. The markup must come back as literal
    // characters; the format that keeps it literal is checked in the next test.
    EXPECT_EQ(view.MessageBox("<b>x</b>", "Ошибка"), IDOK);
    ASSERT_EQ(watcher.Boxes().size(), 2u);
    EXPECT_EQ(watcher.Boxes()[0].text.toStdString(), text);
    EXPECT_EQ(watcher.Boxes()[0].caption, QStringLiteral("Sonivex"));
    EXPECT_FALSE(watcher.Boxes()[0].hasIcon);
    // Comparing the whole list, not looking for one entry, makes an extra button fail the test.
    EXPECT_EQ(watcher.Boxes()[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(watcher.Boxes()[0].parent, frame.Widget());  // owned by the top-level window
    EXPECT_EQ(watcher.Boxes()[1].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(watcher.Boxes()[1].text, QStringLiteral("<b>x</b>"));
}

TEST_F(FormTest, MessageBoxIsPlainTextAndApplicationModal) {
    Show();
    // The text format and modality can be read only while the box is up, so these checks run in
    // the watcher's action. A custom action replaces PressOk(), so it has to dismiss the box
    // itself or MessageBox() would not return.
    ModalBoxWatcher watcher([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        PressOk(modal);
    });
    view.MessageBox("a\nb");
    EXPECT_EQ(watcher.Boxes().size(), 1u);
}

// Two titles in a row show that the title is read at each call and not kept from the first one.
// The second value is also the caption the other tests here expect, so it must be the last one
// set.
TEST_F(FormTest, NullCaptionIsTheApplicationTitleAsSet) {
    ModalBoxWatcher watcher;
    SetAppTitle("Другое");
    view.MessageBox("x");
    SetAppTitle("Sonivex");
    view.MessageBox("y");
    ASSERT_EQ(watcher.Boxes().size(), 2u);
    EXPECT_EQ(watcher.Boxes()[0].caption, QStringLiteral("Другое"));
    EXPECT_EQ(watcher.Boxes()[1].caption, QStringLiteral("Sonivex"));
}

TEST_F(FormTest, TimersAndPostedMessagesFlowWhileTheBoxIsOpen) {
    Show();
    constexpr UINT kDeviceDone = 0x3BD;
    view.SetTimer(1, 20);
    size_t ticksWhileOpen = 0;
    size_t postedWhileOpen = 0;
    ModalBoxWatcher watcher([&](QWidget* box) {
        // The timer was started before the box, so ticks already counted must be left out. With 2
        // ticks at this point the loop waits for 5, and ticksWhileOpen becomes 5 - 2 = 3.
        const size_t ticks = view.ticks.size();
        // Posted from inside the action, so the message can reach the view before PressOk() only
        // through the box's nested loop.
        PostMessage(view.GetSafeHwnd(), kDeviceDone, 0, 1234);
        QElapsedTimer clock;
        // The wait goes on while either the three ticks or the message is missing. The 3000 ms
        // limit turns a stalled loop into failed expectations after the box closes, not a hang.
        clock.start();
        // The watcher's own poll runs inside the box's loop; so does this wait.
        while ((view.ticks.size() < ticks + 3 ||
                std::count(view.messages.begin(), view.messages.end(), kDeviceDone) == 0) &&
               clock.elapsed() < 3000) {
            QTest::qWait(5);
        }
        ticksWhileOpen = view.ticks.size() - ticks;
        postedWhileOpen = static_cast<size_t>(std::count(view.messages.begin(), view.messages.end(), kDeviceDone));
        // The box must still be open here, otherwise the counts just taken would not prove that
        // anything ran beside it.
        EXPECT_TRUE(box->isVisible());
        PressOk(box);
    });
    EXPECT_EQ(view.MessageBox("Ошибка устройства"), IDOK);
    view.KillTimer(1);
    EXPECT_GE(ticksWhileOpen, 3u);
    EXPECT_EQ(postedWhileOpen, 1u);
}

TEST_F(FormTest, MessageBoxFromATimerTickReturnsIntoTheTick) {
    Show();
    ModalBoxWatcher watcher;
    bool returned = false;
    // The callback fires inside WaitForBoxes(), so the box's loop is nested in the callback, which
    // is nested in the wait. `returned` turns true only if that inner loop unwinds back into the
    // callback.
    QTimer::singleShot(10, &view, [&] {
        view.MessageBox("Время теста истекло.");
        returned = true;
    });
    ASSERT_TRUE(watcher.WaitForBoxes(1));
    QTest::qWait(20);
    EXPECT_TRUE(returned);
}

// A question: "Да" (the default, so Return answers yes) and "Нет"; Esc and a close request do
// not answer it, and a box the ending program refuses returns 0. The OK box is unchanged.
TEST_F(FormTest, YesNoBoxAnswersOnlyWithItsTwoButtons) {
    Show();
    // Each row pairs a way of answering with the value MessageBox() must return for it. The
    // actions run inside the open box.
    const struct {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        int result;
    } cases[] = {
        {"Return", [](QMessageBox* box) { QTest::keyClick(box->windowHandle(), Qt::Key_Return); }, IDYES},
        {"Нет clicked", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, IDNO},
        {"Esc and close, then Нет",
         [](QMessageBox* box) {
             QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
             QCloseEvent close;  // as the window manager's close button sends it
             QApplication::sendEvent(box, &close);
             // Gives a box that was wrongly dismissed by Esc or the close event time to disappear
             // before its visibility is checked.
             QTest::qWait(20);
             ASSERT_TRUE(box->isVisible());
             // The box has to be ended by a real answer; IDNO then comes from this click, since
             // the two earlier attempts left it open.
             box->button(QMessageBox::No)->click();
         },
         IDNO},
        {"refused", [](QMessageBox*) { RefuseModalDialogs(true); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watcher for each row starts with an empty list, so the size check below means one
        // box for this row.
        ModalBoxWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // The key rows send their events to the window, and the default button can act on
            // Return only once the window is active.
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            c.answer(box);
        });
        EXPECT_EQ(view.MessageBox("Продолжить?", nullptr, MB_YESNO), c.result);
        // The last row switches refusal on from inside its box. It is switched off after the call
        // returns, so that later modal boxes can open again.
        RefuseModalDialogs(false);
        ASSERT_EQ(watcher.Boxes().size(), 1u);
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // the macro's arguments.
        EXPECT_EQ(watcher.Boxes()[0].buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
        EXPECT_FALSE(watcher.Boxes()[0].hasIcon);
        EXPECT_EQ(watcher.Boxes()[0].caption, QStringLiteral("Sonivex"));
    }
}

}  // namespace
