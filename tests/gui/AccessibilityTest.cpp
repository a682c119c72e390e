// The form as assistive technology and a keyboard user meet it: every control has a name and a
// description through Qt's accessibility interface, and the focused control shows its focus
// frame from the start.
#include "tests/gui/StudyFixture.h"

#include <QAccessible>
#include <QStyleOption>

namespace {

class AccessibilityTest : public StudyFixture {};

TEST_F(AccessibilityTest, EveryControlHasANameAndADescription) {
    OpenStudy();
    const unsigned controls[] = {1003, 1004, 1005, 1006, 1007, 1011, 1012, 1014, 1015, 1016, 57604};
    for (unsigned id : controls) {
        CWnd* control = view->GetDlgItem(static_cast<int>(id));
        ASSERT_NE(control, nullptr) << id;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control->Widget());
        ASSERT_NE(accessible, nullptr) << id;
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << id;
        EXPECT_FALSE(accessible->text(QAccessible::Description).trimmed().isEmpty()) << id;
    }
    const auto name = [&](int id) {
        return QAccessible::queryAccessibleInterface(view->GetDlgItem(id)->Widget())
            ->text(QAccessible::Name)
            .toStdString();
    };
    EXPECT_EQ(name(1011), "Ноты");
    EXPECT_EQ(name(1012), "Центы");
    // A button is named by what it shows, and follows its text as the study changes it.
    CWnd* soundCheck = view->GetDlgItem(1004);
    soundCheck->SetWindowText("Выключить!");
    EXPECT_EQ(name(1004), "Выключить!");
}

TEST_F(AccessibilityTest, TheFocusFrameShowsFromTheStartWithoutATab) {
    OpenStudy();
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame->Widget()->windowHandle()));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QStyleOption option;
    option.initFrom(focused);
    EXPECT_TRUE(option.state & QStyle::State_HasFocus);
    EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange) << "the style draws no focus frame before a Tab";
}

}  // namespace
