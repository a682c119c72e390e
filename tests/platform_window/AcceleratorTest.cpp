// Keys of the accelerator table win over the focused control and reach the view first.

#include "platform/window/Accelerators.h"
#include "tests/platform_window/TestForm.h"

#include <QPushButton>
#include <QSlider>

namespace {

// The commands the study's view takes (the rest of the table is the frame's or nobody's).
const std::set<UINT> kViewCommands = {32786, 32782, 32783, 32784, 32785, 32776, 32780, 32773, 32778,
                                      32771, 57603, 32772, 32777, 32775, 32779, 32781, 32787, 32788};

// Reads only the first chord of a sequence, as ModifiersOf does, so the pair turns what
// KeySequenceOf returns back into the two arguments of Press.
Qt::Key KeyOf(const QKeySequence& sequence) { return sequence[0].key(); }
Qt::KeyboardModifiers ModifiersOf(const QKeySequence& sequence) { return sequence[0].keyboardModifiers(); }

class AcceleratorTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // Commands in this set stop at the view; one outside it is offered to the view and then
        // passed on to the frame, so both record it.
        view.handled = kViewCommands;
        Show();
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The click goes to the window, not to a control, so a key that no table entry claims ends
        // up with whichever control a test focused beforehand.
        QTest::keyClick(Window(), key, modifiers);
    }
};

TEST_F(AcceleratorTest, EveryEntryGoesToTheViewFirstThenToTheFrame) {
    const std::optional<std::vector<ACCEL>> table = LoadAccelerators(128);
    // The table is optional, and the loop below dereferences it, so the test has to stop here when
    // there is none.
    ASSERT_TRUE(table);
    for (const ACCEL& entry : *table) {
        const QKeySequence keys = KeySequenceOf(entry);
        SCOPED_TRACE(keys.toString().toStdString());
        // Both logs start empty for each entry, so the one-element comparisons also catch a
        // command delivered twice or left over from the previous key.
        view.commands.clear();
        frame.commands.clear();
        Press(KeyOf(keys), ModifiersOf(keys));
        EXPECT_EQ(ViewCommands(), std::vector<UINT>{entry.cmd});
        if (kViewCommands.count(entry.cmd)) {
            EXPECT_TRUE(frame.commands.empty());
        } else {
            EXPECT_EQ(frame.commands, std::vector<UINT>{entry.cmd});
        }
    }
}

TEST_F(AcceleratorTest, SpaceOnAFocusedButtonRepeatsAndDoesNotClick) {
    for (int id : {1004, 1015}) {
        view.GetDlgItem(id)->SetFocus();
        // Without the focus on the button, Space could not click it anyway and the checks below
        // would prove nothing.
        ASSERT_EQ(QApplication::focusWidget(), Control(id));
        view.commands.clear();
        Press(Qt::Key_Space);
        EXPECT_EQ(ViewCommands(), std::vector<UINT>{32771}) << id;
        EXPECT_FALSE(qobject_cast<QPushButton*>(Control(id))->isChecked()) << id;
    }
}

TEST_F(AcceleratorTest, ArrowsOnAFocusedSliderBecomeCommandsAndLeaveItStill) {
    view.m_sldNote.SetRange(0, 132);
    // 64 lies well inside 0 to 132, so a step in either direction would show and could not be
    // hidden by clamping at an end.
    view.m_sldNote.SetPos(64);
    view.m_sldNote.SetFocus();
    ASSERT_EQ(QApplication::focusWidget(), Control(1011));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        UINT command;
    } arrows[] = {
        {Qt::Key_Left, Qt::NoModifier, 32782},       {Qt::Key_Left, Qt::AltModifier, 32783},
        {Qt::Key_Left, Qt::ControlModifier, 32784},  {Qt::Key_Left, Qt::ShiftModifier, 32785},
        {Qt::Key_Right, Qt::NoModifier, 32776},      {Qt::Key_Right, Qt::AltModifier, 32780},
        {Qt::Key_Right, Qt::ControlModifier, 32773}, {Qt::Key_Right, Qt::ShiftModifier, 32778},
    };
    for (const auto& arrow : arrows) {
        view.commands.clear();
        Press(arrow.key, arrow.modifiers);
        EXPECT_EQ(ViewCommands(), std::vector<UINT>{arrow.command}) << arrow.command;
        EXPECT_EQ(view.m_sldNote.GetPos(), 64) << arrow.command;
    }
    // Keys outside the table stay the slider's own.
    Press(Qt::Key_PageUp);
    // Only a change is required, so the check does not depend on the slider's page step or
    // direction.
    EXPECT_NE(view.m_sldNote.GetPos(), 64);
}

// A key with other modifiers than an entry's is no accelerator (it goes to the focused control).
TEST_F(AcceleratorTest, ModifiersMustMatchExactly) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } strangers[] = {
        {Qt::Key_1, Qt::ShiftModifier},
        {Qt::Key_1, Qt::ControlModifier},
        {Qt::Key_Space, Qt::ControlModifier},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_Escape, Qt::ShiftModifier},
        {Qt::Key_S, Qt::NoModifier},
        {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier},
        {Qt::Key_F1, Qt::ControlModifier},
    };
    // A focused slider gives the unmatched keys somewhere to go. Ctrl+Left alone is command 32784,
    // for instance, but Ctrl+Shift+Left must match neither that entry nor the one for Shift+Left.
    view.m_sldNote.SetFocus();
    for (const auto& key : strangers) {
        Press(key.key, key.modifiers);
        EXPECT_TRUE(view.commands.empty())
            << QKeySequence(QKeyCombination(key.modifiers, key.key)).toString().toStdString();
        // Clearing here keeps one wrongly matched key from failing the keys after it; the frame's
        // log is left to build up and is checked once after the loop.
        view.commands.clear();
    }
    EXPECT_TRUE(frame.commands.empty());
}

TEST_F(AcceleratorTest, KeypadDigitsDoNothing) {
    view.GetDlgItem(1004)->SetFocus();
    for (Qt::Key key : {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7,
                        Qt::Key_8, Qt::Key_9}) {
        // Qt gives a keypad digit the same key code as its top-row twin, so KeypadModifier is all
        // that tells the two apart.
        Press(key, Qt::KeypadModifier);
    }
    EXPECT_TRUE(view.commands.empty());
    EXPECT_TRUE(frame.commands.empty());
    // The top-row digits still act.
    Press(Qt::Key_1);
    Press(Qt::Key_7);
    EXPECT_EQ(ViewCommands(), (std::vector<UINT>{32772, 32788}));
}

TEST_F(AcceleratorTest, TabStillMovesTheFocusInTemplateOrder) {
    view.GetDlgItem(1004)->SetFocus();
    view.GetDlgItem(1006)->EnableWindow(FALSE);  // a disabled control is skipped
    // The walk starts at 1004, steps from 1005 to 1007 because 1006 is disabled, and after 1016
    // wraps round to 1004.
    const int order[] = {57604, 1005, 1007, 1011, 1012, 1015, 1016, 1004};
    for (int id : order) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Control(id)) << id;
    }
    // Qt reports Shift+Tab as Key_Backtab with Shift held. From 1004 it wraps backwards to 1016.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Control(1016));
    EXPECT_TRUE(view.commands.empty());
}

TEST_F(AcceleratorTest, NoAcceleratorFiresWhileAMessageBoxIsOpen) {
    bool keysSent = false;
    // The watcher has to exist before MessageBox is called, since that call blocks until the
    // callback presses OK. The keys are aimed at the main window, not at the box.
    ModalBoxWatcher watcher([&](QWidget* box) {
        for (Qt::Key key : {Qt::Key_1, Qt::Key_Left, Qt::Key_Escape}) QTest::keyClick(Window(), key);
        keysSent = true;
        PressOk(box);
    });
    EXPECT_EQ(view.MessageBox("Время теста истекло."), IDOK);
    // Proves that the callback ran; otherwise the empty logs below could merely mean that no key
    // was sent.
    EXPECT_TRUE(keysSent);
    EXPECT_TRUE(view.commands.empty());
    EXPECT_TRUE(frame.commands.empty());
    // The box hands activation back to its owner; then the keys act again.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    Press(Qt::Key_1);
    EXPECT_EQ(ViewCommands(), std::vector<UINT>{32772});
}

TEST_F(AcceleratorTest, ReplacingTheTableDropsTheOldKeys) {
    frame.SetAccelerators({ACCEL{FVIRTKEY | FCONTROL, 'Q', 40000}});
    Press(Qt::Key_1);
    Press(Qt::Key_Q, Qt::ControlModifier);
    // Key 1 gave 32772 under the earlier table and now gives nothing. 40000 is outside
    // kViewCommands, yet the view still records it because it is asked first.
    EXPECT_EQ(ViewCommands(), std::vector<UINT>{40000});
    EXPECT_EQ(frame.GetAccelerators().size(), 1u);
}

}  // namespace
