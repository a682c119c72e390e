// The form built from its template: controls, geometry, binding, clicks and the control
// messages the study sends.

#include "platform/window/ControlWidgets.h"
#include "platform/window/DialogControls.h"
#include "tests/platform_window/TestForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

namespace {

// Walks the template's entries and finds the widget made for each, then checks the window object
// attached to it and the Qt properties that its kind calls for.
TEST_F(FormTest, ControlsFollowTheTemplateInOrderKindAndPlace) {
    const std::optional<DialogTemplate> form = LoadDialogTemplate(101);
    ASSERT_TRUE(form);
    // The expected sizes come from the same conversion the form uses, with units taken from the
    // template's font. The test thus checks that the form applies font and units consistently, not
    // the conversion formula itself.
    const DialogBaseUnits units = BaseUnitsOf(DialogFont(*form));
    EXPECT_EQ(view.GetBaseUnits().cx, units.cx);
    EXPECT_EQ(view.GetBaseUnits().cy, units.cy);
    EXPECT_EQ(view.GetTotalSize(), DialogUnitsToPixels(0, 0, 384, 310, units).size());
    EXPECT_EQ(frame.GetDlgItem(AFX_IDW_PANE_FIRST), &view);
    EXPECT_EQ(view.GetParentFrame(), &frame);
    EXPECT_EQ(frame.MainWindow()->centralWidget(), view.Widget());

    const QList<QWidget*> children = view.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The loop below uses an index into the children for the template's controls as well, so a
    // wrong count has to stop the test here.
    ASSERT_EQ(children.size(), 16);
    for (qsizetype i = 0; i < children.size(); ++i) {
        const ControlTemplate& c = form->controls[static_cast<size_t>(i)];
        SCOPED_TRACE(c.text);
        // Group boxes were lowered beneath the rest: find each control by its template name.
        QWidget* widget = nullptr;
        for (QWidget* child : children) {
            if (child->geometry() == DialogUnitsToPixels(c.x, c.y, c.cx, c.cy, units) &&
                child->objectName().toStdString() == c.name) {
                widget = child;
            }
        }
        ASSERT_NE(widget, nullptr);
        CWnd* window = CWnd::FromWidget(widget);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetDlgCtrlID(), c.id);
        EXPECT_EQ(window->GetParent(), &view);
        // A track bar shows no text, so its window text is expected to be empty whatever the
        // template gives it.
        EXPECT_EQ(window->GetWindowText(), c.kind == ControlKind::TrackBar ? "" : c.text);
        EXPECT_TRUE(window->IsWindowEnabled());
        EXPECT_FALSE(widget->isHidden());
        switch (c.kind) {
            case ControlKind::AutoCheckBox:
            case ControlKind::PushButton: {
                auto* button = qobject_cast<WrappingButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_NE(dynamic_cast<CButton*>(window), nullptr);
                // Push buttons and check boxes share one widget class; being checkable is what
                // tells them apart.
                EXPECT_EQ(button->isCheckable(), c.kind == ControlKind::AutoCheckBox);
                EXPECT_EQ(button->textAlignment(), Qt::AlignCenter);
                EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
                break;
            }
            case ControlKind::GroupBox: {
                auto* group = qobject_cast<QGroupBox*>(widget);
                ASSERT_NE(group, nullptr);
                EXPECT_EQ(group->alignment(), Qt::AlignHCenter);
                // A group box may cover the same area as the controls it frames. Letting the mouse
                // through keeps it from swallowing clicks meant for them.
                EXPECT_TRUE(group->testAttribute(Qt::WA_TransparentForMouseEvents));
                EXPECT_EQ(group->focusPolicy(), Qt::NoFocus);
                break;
            }
            case ControlKind::Text: {
                auto* label = qobject_cast<QLabel*>(widget);
                ASSERT_NE(label, nullptr);
                EXPECT_NE(dynamic_cast<CStatic*>(window), nullptr);
                EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignTop);
                EXPECT_TRUE(label->wordWrap());
                // The study's help text contains words such as <SHIFT>. Unless the label is held
                // to plain text, Qt may take them for markup and drop them from the display.
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
                break;
            }
            case ControlKind::TrackBar: {
                auto* slider = qobject_cast<TrackBar*>(widget);
                ASSERT_NE(slider, nullptr);
                EXPECT_NE(dynamic_cast<CSliderCtrl*>(window), nullptr);
                EXPECT_EQ(slider->orientation(), Qt::Horizontal);
                EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
                EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);
                break;
            }
            default: ADD_FAILURE() << "unexpected kind";
        }
    }
}

// Covers two refusals: a template id that does not exist, which leaves the view without a widget,
// and a second Create on the fixture's view, which already has one.
TEST_F(FormTest, ViewWithoutTemplateIsNotCreated) {
    CFormView missing(4242);
    EXPECT_FALSE(missing.Create(&frame));
    EXPECT_EQ(missing.Widget(), nullptr);
    EXPECT_FALSE(view.Create(&frame));  // once only
}

TEST_F(FormTest, TabOrderIsTemplateOrderOfTheTabStops) {
    // Ids in the order in which Tab should visit them, which is not numeric: 57604 stands between
    // 1004 and 1005.
    const int stops[] = {1004, 57604, 1005, 1006, 1007, 1011, 1012, 1015, 1016};
    for (size_t i = 0; i + 1 < std::size(stops); ++i) {
        // Qt's focus chain also holds widgets that Tab skips, such as labels and group boxes, so
        // the loop steps over them before comparing. The chain is a ring, and the loop ends
        // because it contains tab stops.
        QWidget* next = Control(stops[i])->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        EXPECT_EQ(next, Control(stops[i + 1])) << stops[i];
    }
}

// A bound member and the form's own object are two CWnd objects for one widget. The state lives in
// the widget, so a check set through either is read back through the other.
TEST_F(FormTest, DataExchangeBindsMembersToTheFormsControls) {
    EXPECT_EQ(view.exchanges, 1);  // the base initial update ran it once
    EXPECT_EQ(view.m_btnSoundCheck.Widget(), view.GetDlgItem(1004)->Widget());
    EXPECT_EQ(view.m_sldNote.Widget(), view.GetDlgItem(1011)->Widget());
    EXPECT_EQ(view.m_txtTrialStatus.GetDlgCtrlID(), 1014);
    EXPECT_EQ(view.m_btnAnswerMatch.GetParent(), &view);
    // The form's own object stays the one found for the widget.
    EXPECT_EQ(CWnd::FromWidget(view.m_btnSoundCheck.Widget()), view.GetDlgItem(1004));

    // State set through the member shows through the form's object, and back.
    view.m_btnSoundCheck.SetCheck(BST_CHECKED);
    EXPECT_EQ(view.GetDlgItem(1004)->SendMessage(BM_GETCHECK), BST_CHECKED);
    view.GetDlgItem(1004)->SendMessage(BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(view.m_btnSoundCheck.GetCheck(), BST_UNCHECKED);

    QWidget* bound = view.m_sldNote.Widget();
    // Another exchange meets members that are already bound. It must run through and leave them on
    // the same widgets.
    EXPECT_TRUE(view.UpdateData(TRUE));
    EXPECT_EQ(view.exchanges, 2);
    EXPECT_EQ(view.m_sldNote.Widget(), bound);
    EXPECT_EQ(view.GetDlgItem(4711), nullptr);
}

// The fixture records the check state as each command arrives. Two clicks giving checked, then
// unchecked, show that the button toggles first; a handler may therefore read the new state.
TEST_F(FormTest, PushLikeCheckBoxTogglesBeforeItsCommand) {
    Show();
    QTest::mouseClick(Control(1004), Qt::LeftButton);
    QTest::mouseClick(Control(1004), Qt::LeftButton);
    ASSERT_EQ(view.commands.size(), 2u);
    EXPECT_EQ(view.commands[0].id, 1004u);
    EXPECT_EQ(view.commands[0].check, BST_CHECKED);
    EXPECT_EQ(view.commands[1].check, BST_UNCHECKED);
    EXPECT_EQ(view.messages.front(), WM_COMMAND);
}

TEST_F(FormTest, PushButtonSendsItsCommandAndTakesNoCheck) {
    Show();
    // The check is ignored because a plain push button is not checkable; it reads unchecked both
    // here and when its command arrives.
    view.m_btnAnswerMatch.SetCheck(BST_CHECKED);
    EXPECT_EQ(view.m_btnAnswerMatch.GetCheck(), BST_UNCHECKED);
    QTest::mouseClick(Control(1015), Qt::LeftButton);
    QTest::mouseClick(Control(57604), Qt::LeftButton);
    EXPECT_EQ(ViewCommands(), (std::vector<UINT>{1015, 57604}));
    EXPECT_EQ(view.commands[0].check, BST_UNCHECKED);
}

// Only a click sends a command. Code can therefore set a check from within a command handler
// without setting off another command.
TEST_F(FormTest, SettingTheCheckSendsNoCommand) {
    view.m_btnSoundCheck.SendMessage(BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(qobject_cast<QPushButton*>(Control(1004))->isChecked());
    EXPECT_TRUE(view.commands.empty());
}

TEST_F(FormTest, DisabledControlTakesNoClick) {
    Show();
    // EnableWindow returns whether the control was disabled before, not whether the call
    // succeeded. Disabling twice thus gives FALSE, then TRUE, and enabling afterwards gives TRUE.
    EXPECT_EQ(view.GetDlgItem(1006)->EnableWindow(FALSE), FALSE);  // was enabled
    EXPECT_EQ(view.GetDlgItem(1006)->EnableWindow(FALSE), TRUE);   // was disabled
    EXPECT_FALSE(view.GetDlgItem(1006)->IsWindowEnabled());
    // The click must neither send a command nor toggle the check, so both are tested. The same
    // click after enabling shows that it does hit the control.
    QTest::mouseClick(Control(1006), Qt::LeftButton);
    EXPECT_TRUE(view.commands.empty());
    EXPECT_EQ(view.GetDlgItem(1006)->SendMessage(BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(view.GetDlgItem(1006)->EnableWindow(TRUE), TRUE);
    QTest::mouseClick(Control(1006), Qt::LeftButton);
    EXPECT_EQ(ViewCommands(), (std::vector<UINT>{1006}));
}

// Disabling the view makes Qt report its children as disabled too, while IsWindowEnabled looks at
// the control's own setting. The two answers differ until the view is enabled again.
TEST_F(FormTest, EnabledStateIsTheControlsOwn) {
    view.EnableWindow(FALSE);
    EXPECT_TRUE(view.GetDlgItem(1004)->IsWindowEnabled());
    EXPECT_FALSE(Control(1004)->isEnabled());
    view.EnableWindow(TRUE);
    EXPECT_TRUE(Control(1004)->isEnabled());
}

// The frame is not shown in this test, yet the first call reports TRUE: what counts is the
// control's own show state, not whether it can be seen on the screen. That is also why the checks
// use isHidden.
TEST_F(FormTest, ShowWindowReportsTheFormerVisibility) {
    CWnd* range = view.GetDlgItem(1005);
    EXPECT_EQ(range->ShowWindow(SW_HIDE), TRUE);
    EXPECT_TRUE(Control(1005)->isHidden());
    EXPECT_EQ(range->ShowWindow(SW_SHOW), FALSE);
    EXPECT_FALSE(Control(1005)->isHidden());
}

// Line breaks, double spaces and angle brackets must come back unchanged, whether the text is set
// through the form's object or through a bound member.
TEST_F(FormTest, WindowTextIsSetAndReadBackOnButtonsAndStatics) {
    const std::string lines = "2 - Стоп!  Слышу!\nКак только услышите сигнал - повторно нажмите на эту кнопку (или 2).";
    view.GetDlgItem(1005)->SetWindowText(lines);
    EXPECT_EQ(view.GetDlgItem(1005)->GetWindowText(), lines);
    const std::string help = "<SHIFT> стрелочки  влево/вправо - переход к соседней октаве";
    view.m_txtTrialStatus.SetWindowText(help);
    EXPECT_EQ(view.m_txtTrialStatus.GetWindowText(), help);
    EXPECT_EQ(qobject_cast<QLabel*>(Control(1014))->text().toStdString(), help);
    view.m_btnSoundCheck.SetWindowText("Выключить!");
    EXPECT_EQ(qobject_cast<QPushButton*>(Control(1004))->text(), QStringLiteral("Выключить!"));
}

TEST_F(FormTest, SliderTakesRangeTicsAndClampedPositions) {
    CSliderCtrl& note = view.m_sldNote;
    note.SetRange(0, 132, FALSE);
    // Tics are accepted from 0 to 132, the range set above, so the order matters: range first,
    // then tics. 133 and -1 are refused and do not turn up in GetTics.
    for (int tic = 0; tic <= 120; tic += 12) EXPECT_EQ(note.SendMessage(TBM_SETTIC, 0, tic), TRUE);
    EXPECT_EQ(note.SendMessage(TBM_SETTIC, 0, 133), FALSE);
    EXPECT_EQ(note.SendMessage(TBM_SETTIC, 0, -1), FALSE);
    note.SendMessage(TBM_SETPOS, TRUE, 64);
    EXPECT_EQ(note.SendMessage(TBM_GETPOS), 64);
    EXPECT_EQ(note.GetRangeMin(), 0);
    EXPECT_EQ(note.GetRangeMax(), 132);
    EXPECT_EQ(note.GetTics(), (std::vector<int>{0, 12, 24, 36, 48, 60, 72, 84, 96, 108, 120}));
    // QSlider draws its marks at one even interval. With tics at 0, 12, 24 and so on to 120, an
    // interval of 12 meets each of them.
    EXPECT_EQ(qobject_cast<QSlider*>(note.Widget())->tickInterval(), 12);

    // Positions outside the range go to the nearer end. The value of 1 << 40 does not fit an int:
    // cut to 32 bits it would become 0, so it has to be clamped before it is narrowed to arrive at
    // 132.
    const struct {
        LPARAM asked;
        int got;
    } clamps[] = {
        {-1, 0}, {-12, 0}, {0, 0}, {132, 132}, {133, 132}, {144, 132}, {LPARAM(1) << 40, 132}, {-(LPARAM(1) << 40), 0}};
    for (const auto& c : clamps) {
        note.SendMessage(TBM_SETPOS, TRUE, c.asked);
        EXPECT_EQ(note.GetPos(), c.got) << c.asked;
    }

    CSliderCtrl* cent = static_cast<CSliderCtrl*>(view.GetDlgItem(1012));
    cent->SetRange(0, 200, FALSE);
    for (int tic = 0; tic <= 190; tic += 10) cent->SendMessage(TBM_SETTIC, 0, tic);
    EXPECT_EQ(qobject_cast<QSlider*>(cent->Widget())->tickInterval(), 10);
    // The range applies to SetPos as well as to the message: 205 ends up at 200.
    cent->SetPos(205);
    EXPECT_EQ(cent->GetPos(), 200);
}

TEST_F(FormTest, SliderWithoutTicsMarksOnlyItsEnds) {
    CSliderCtrl* cent = static_cast<CSliderCtrl*>(view.GetDlgItem(1012));
    cent->SetRange(0, 200, FALSE);
    // Without tics the interval is the whole range, 200 - 0, which leaves marks at the two ends
    // only.
    EXPECT_EQ(qobject_cast<QSlider*>(cent->Widget())->tickInterval(), 200);
    cent->SetTic(30);
    cent->SetTic(50);
    // The interval has to meet both 30 and 50, and 10 is the largest number that divides both. It
    // also puts marks where no tic was set, such as at 40.
    EXPECT_EQ(qobject_cast<QSlider*>(cent->Widget())->tickInterval(), 10);
    // Clearing must bring back the end marks too, not just empty the list.
    cent->SendMessage(TBM_CLEARTICS, FALSE, 0);
    EXPECT_TRUE(cent->GetTics().empty());
    EXPECT_EQ(qobject_cast<QSlider*>(cent->Widget())->tickInterval(), 200);
}

TEST_F(FormTest, FrameIsSizedToTheFormAndFixed) {
    Show();
    EXPECT_EQ(view.Widget()->size(), view.GetTotalSize());
    EXPECT_EQ(frame.ClientSize(), view.GetTotalSize());
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(frame.Widget()->minimumSize(), frame.Widget()->maximumSize());
    EXPECT_FALSE(frame.Widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame.Widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(FormTest, ShrinkOnlyNeverEnlargesTheFrame) {
    const QSize form = view.GetTotalSize();
    // One side starts 50 too small and the other 50 too large. Shrink-only leaves the narrow width
    // and cuts the height to the form's; without it, both sides take the form's size.
    frame.ResizeClientTo(QSize(form.width() - 50, form.height() + 50), false);
    view.ResizeParentToFit(TRUE);
    EXPECT_EQ(frame.ClientSize(), QSize(form.width() - 50, form.height()));
    view.ResizeParentToFit(FALSE);
    EXPECT_EQ(frame.ClientSize(), form);
}

TEST_F(FormTest, ClientAreaLiesBelowAMenuBar) {
    // The menu bar takes its height from the main window, so the fit has to allow for it or the
    // form would lose that much at the bottom. Starting at 2000 x 2000 gives shrink-only something
    // to shrink.
    frame.MainWindow()->menuBar()->addMenu(QStringLiteral("&File"));
    frame.ResizeClientTo(QSize(2000, 2000), false);
    view.ResizeParentToFit(TRUE);
    Show();
    EXPECT_EQ(view.Widget()->size(), view.GetTotalSize());
}

TEST_F(FormTest, CenterWindowCentresTheFrameInTheScreensFreeArea) {
    frame.CenterWindow();
    const QRect area = frame.Widget()->screen()->availableGeometry();
    const QRect placed = frame.Widget()->frameGeometry();
    // One pixel of tolerance, because centres are whole numbers and a difference in size that is
    // odd cannot be split evenly.
    EXPECT_LE(std::abs(placed.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(placed.center().y() - area.center().y()), 1);
}

TEST_F(FormTest, FocusMovesToTheControlAndReportsThePrevious) {
    Show();
    // The previous focus is read rather than assumed, as showing the frame may already have given
    // it to a control.
    CWnd* before = CWnd::GetFocus();
    EXPECT_EQ(view.GetDlgItem(1004)->SetFocus(), before);
    EXPECT_EQ(QApplication::focusWidget(), Control(1004));
    EXPECT_EQ(view.GetDlgItem(1015)->SetFocus(), view.GetDlgItem(1004));
    EXPECT_EQ(CWnd::GetFocus(), view.GetDlgItem(1015));
}

// While the window is hidden Qt can only remember the wish for focus; it must take effect once the
// frame is shown, with no default choice replacing it.
TEST_F(FormTest, FocusSetBeforeTheFrameIsShownHoldsOnceShown) {
    view.GetDlgItem(1004)->SetFocus();
    Show();
    EXPECT_EQ(QApplication::focusWidget(), Control(1004));
}

}  // namespace
