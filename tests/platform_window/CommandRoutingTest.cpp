// Where commands go: a menu or accelerator command to the view, its document, the frame and
// the application, in that order, until one takes it; a button click to the view and its
// document only.

#include "platform/window/CommandIds.h"
#include "tests/platform_window/ShellFixture.h"

#include <QAbstractButton>
#include <QMenuBar>

namespace {

using Events = std::vector<std::string>;

// Each test begins with the document, view and frame already open and an empty log, so an expected
// list holds just what the test itself sets off.
class RoutingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Start();
    }
    // Looks one level deep, at the items directly in each top-level menu; an item inside a submenu
    // would not be found. The tests use the result at once, so the id asked for must be in the
    // menu.
    QAction* MenuItem(UINT id) const {
        for (QAction* menu : Frame()->MenuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                if (!item->isSeparator() && item->data().toUInt() == id) return item;
            }
        }
        return nullptr;
    }
};

TEST_F(RoutingTest, AFrameCommandStopsAtTheFirstOwnerThatTakesIt) {
    const UINT id = 40001;  // nobody's own command
    const std::string n = std::to_string(id);
    const struct {
        const char* owner;
        Events offered;
    } cases[] = {
        {"view", {"view:" + n}},
        {"doc", {"view:" + n, "doc:" + n}},
        {"frame", {"view:" + n, "doc:" + n, "frame:" + n}},
        {"app", {"view:" + n, "doc:" + n, "frame:" + n, "app:" + n}},
        {"", {"view:" + n, "doc:" + n, "frame:" + n, "app:" + n}},
    };
    for (const auto& c : cases) {
        log.events.clear();
        // The named owner takes the command and the route ends with it: "doc" gives two entries,
        // view then doc. The empty name matches no owner, so the last case runs through all four.
        log.handles = {c.owner};
        // The high word 1 marks the command as coming from an accelerator. It is sent to the
        // frame, yet the view is offered it first.
        Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 1), 0);
        EXPECT_EQ(log.events, c.offered) << c.owner;
    }
}

TEST_F(RoutingTest, AButtonClickGoesToTheViewAndItsDocumentOnly) {
    auto* button = qobject_cast<QAbstractButton*>(View()->GetDlgItem(1015)->Widget());
    ASSERT_NE(button, nullptr);
    button->click();
    // No owner is set to take the click, so the list is the route's full length: frame and
    // application are absent because they are not asked, not because the document stopped it.
    EXPECT_EQ(log.events, (Events{"view:1015", "doc:1015"}));
}

TEST_F(RoutingTest, KeysAndMenuItemsReachTheirOwnersThroughTheSameRoute) {
    // With the view taking everything, each key press should leave exactly one entry. A second
    // 57603 would mean that Ctrl+S was handled twice.
    log.handles = {"view"};
    QTest::keyClick(Window(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(Window(), Qt::Key_Left, Qt::AltModifier);  // the menu bar's Alt keys leave it alone
    EXPECT_EQ(log.events, (Events{"view:57603", "view:32783"})) << "Ctrl+S once: the menu's text adds no key";

    log.events.clear();
    MenuItem(57603)->trigger();
    // The trigger only queues the command; it reaches the route when Pump() runs the events.
    EXPECT_TRUE(log.events.empty()) << "a menu command runs once the menu has closed";
    Pump();
    EXPECT_EQ(log.events, Events{"view:57603"});
}

TEST_F(RoutingTest, NewDocumentIsTheApplicationsCommand) {
    QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier);
    const std::string n = std::to_string(framework_command::kFileNew);
    // The whole route is offered the command first; the application's own handling then
    // re-initialises the open document, which asks about saving before "new" and "init".
    EXPECT_EQ(log.events, (Events{"view:" + n, "doc:" + n, "frame:" + n, "app:" + n, "save?", "new", "init"}));
}

TEST_F(RoutingTest, ExitInTheFileMenuClosesTheMainWindow) {
    MenuItem(framework_command::kAppExit)->trigger();
    // The pumps run the queued command and the teardown that follows from it. The frame and main
    // window pointers are null only after that.
    Pump();
    Pump();
    const std::string n = std::to_string(framework_command::kAppExit);
    EXPECT_EQ(log.events, (Events{"view:" + n, "doc:" + n, "frame:" + n, "app:" + n, "close, window hidden", "~view"}));
    EXPECT_EQ(Frame(), nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
