// CWinApp::Run: the start-up, the event loop until the main window goes, and the teardown of
// the document, frame and view before it returns.

#include "platform/window/MessageBox.h"
#include "tests/platform_window/ShellFixture.h"

#include <QTimer>

#include <csignal>
#include <cstring>
#include <string>

namespace {

using Events = std::vector<std::string>;

constexpr int kStuck = 99;

// The test's own way out should Run never end by itself.
void GuardAgainstAHang() {
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(kStuck); });
}

TEST_F(ShellTest, RunLoopsUntilASignalClosesTheMainWindowAndTearsDownBeforeReturning) {
    app.SetCommandLineArguments({});
    app.initInstance = [this] {
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        if (!app.ProcessShellCommand(info)) return FALSE;
        app.m_pMainWnd->ShowWindow(SW_SHOW);
        QTimer::singleShot(50, qApp, [] { std::raise(SIGTERM); });
        return TRUE;
    };
    GuardAgainstAHang();
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(log.events, (Events{"new", "init", "close, window hidden", "~view"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.m_pszAppName, "Sonivex");
    EXPECT_EQ(AppTitle(), "Sonivex");
    struct sigaction action {};
    sigaction(SIGTERM, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "Run's handlers go with it";
}

TEST_F(ShellTest, AFailedStartReturnsOneAndStillTearsTheViewDown) {
    app.initInstance = [this] {
        app.OnFileNew();
        return FALSE;
    };
    GuardAgainstAHang();
    EXPECT_EQ(app.Run(), 1);
    EXPECT_EQ(log.events, (Events{"new", "init", "~view"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// A start-up failure's box waits for the participant, but a close signal ends the start-up at
// once: the box closes, no further box shows, and Run ends with the start-up failure's status.
class StartupSignalTest : public ShellTest, public ::testing::WithParamInterface<int> {};

TEST_P(StartupSignalTest, EndsTheStartWhileItsBoxIsOpen) {
    const int signal = GetParam();
    app.initInstance = [this, signal] {
        app.OnFileNew();
        QTimer::singleShot(50, qApp, [signal] { std::raise(signal); });
        AfxMessageBox("Не удалось открыть звуковое устройство.");
        log.Add("first box closed");
        AfxMessageBox("a second box");
        log.Add("second box closed");
        return TRUE;
    };
    ModalBoxWatcher boxes([](QWidget*) {});  // nobody answers
    GuardAgainstAHang();
    EXPECT_EQ(app.Run(), 1);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(log.events, (Events{"new", "init", "first box closed", "second box closed", "~view"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StartupSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

}  // namespace
