// The close sequence and its requests: the close box, the end of the session and the signals
// all hide the main window first, run the document's close hook once, and either end with the
// windows gone or show the main window again.

#include "platform/window/CloseSignals.h"
#include "tests/platform_window/ShellFixture.h"

#include <QElapsedTimer>

#include <csignal>

namespace {

using Events = std::vector<std::string>;

class CloseTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Start();
    }
    // Runs the event loop until the frame is gone or the time is up.
    bool WaitForFrameGone(int timeoutMs = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (Frame() && clock.elapsed() < timeoutMs) Pump(5);
        return Frame() == nullptr;
    }
    size_t Count(const std::string& event) const {
        return static_cast<size_t>(std::count(log.events.begin(), log.events.end(), event));
    }
};

TEST_F(CloseTest, TheCloseBoxHidesTheWindowBeforeTheHookThenEverythingGoes) {
    EXPECT_FALSE(Frame()->Widget()->close()) << "the frame takes the close itself";
    EXPECT_TRUE(log.events.empty()) << "from the event loop, not inside the close event";
    ASSERT_TRUE(WaitForFrameGone());
    EXPECT_EQ(log.events, (Events{"close, window hidden", "~view"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(docTemplate->GetView(), nullptr);
    EXPECT_EQ(docTemplate->GetDocument(), nullptr);
}

TEST_F(CloseTest, AHookThatKeepsTheFrameBringsTheWindowBackAndALaterCloseWorks) {
    Doc()->keepFrameOnClose = true;
    Frame()->PostCloseRequest();
    Pump();
    EXPECT_EQ(log.events, Events{"close, window hidden"});
    EXPECT_TRUE(Frame()->IsWindowVisible());
    EXPECT_FALSE(Frame()->IsClosing());
    EXPECT_EQ(app.m_pMainWnd, Frame());

    Doc()->keepFrameOnClose = false;
    Frame()->PostCloseRequest();
    ASSERT_TRUE(WaitForFrameGone());
    EXPECT_EQ(log.events, (Events{"close, window hidden", "close, window hidden", "~view"}));
}

// The hook's save dialog runs a modal loop; requests that arrive meanwhile add nothing.
TEST_F(CloseTest, RequestsWhileTheHookRunsDoNothingExtra) {
    CloseSignals closeSignals([this](int) {
        if (Frame()) Frame()->PostCloseRequest();
    });
    Doc()->duringClose = [this] { View()->MessageBox("Сохранить?"); };
    ModalBoxWatcher watcher([this](QWidget* box) {
        Frame()->PostCloseRequest();
        std::raise(SIGTERM);
        Frame()->SendMessage(WM_CLOSE);
        Pump(150);
        PressOk(box);
    });
    Frame()->PostCloseRequest();
    ASSERT_TRUE(WaitForFrameGone());
    Pump(150);
    EXPECT_EQ(Count("close, window hidden"), 1u);
    EXPECT_EQ(watcher.Boxes().size(), 1u);
}

// A request while a box of the study is open (a device error, the save dialog of key 7) waits
// for the box: the code below it still uses the view.
TEST_F(CloseTest, ARequestDuringAModalBoxWaitsUntilTheBoxEnds) {
    size_t hooksWhileOpen = 1;
    ModalBoxWatcher watcher([&](QWidget* box) {
        Frame()->PostCloseRequest();
        Pump(300);
        hooksWhileOpen = Count("close, window hidden");
        PressOk(box);
    });
    View()->MessageBox("Время теста истекло.");
    EXPECT_EQ(hooksWhileOpen, 0u);
    EXPECT_NE(Frame(), nullptr) << "the view that showed the box is still there";
    ASSERT_TRUE(WaitForFrameGone());
    EXPECT_EQ(log.events, (Events{"close, window hidden", "~view"}));
}

TEST_F(CloseTest, TheEndOfTheSessionClosesAtOnceAndIsStoppedOnlyByAKeptFrame) {
    Doc()->keepFrameOnClose = true;
    EXPECT_FALSE(app.CloseForSessionEnd()) << "the session is cancelled";
    EXPECT_EQ(log.events, Events{"close, window hidden"});
    EXPECT_TRUE(Frame()->IsWindowVisible());

    bool duringBox = true;
    ModalBoxWatcher watcher([&](QWidget* box) {
        duringBox = app.CloseForSessionEnd();
        PressOk(box);
    });
    View()->MessageBox("x");
    EXPECT_FALSE(duringBox) << "it cannot run below a modal box";
    EXPECT_EQ(Count("close, window hidden"), 1u);

    Doc()->keepFrameOnClose = false;
    EXPECT_TRUE(app.CloseForSessionEnd());
    EXPECT_EQ(Frame(), nullptr) << "synchronously";
    EXPECT_EQ(log.events.back(), "~view");
}

TEST(CloseSignals, EachSignalReachesTheHandlerOnTheEventLoopAndTheOldDispositionsReturn) {
    GuiApp();
    std::vector<int> received;
    {
        CloseSignals closeSignals([&](int signal) { received.push_back(signal); });
        ASSERT_TRUE(closeSignals.IsInstalled());
        std::raise(SIGTERM);
        std::raise(SIGHUP);
        std::raise(SIGINT);
        EXPECT_TRUE(received.empty()) << "nothing runs inside the signal handler";
        QElapsedTimer clock;
        clock.start();
        while (received.size() < 3 && clock.elapsed() < 3000) QTest::qWait(5);
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
    }
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

TEST_F(CloseTest, SigtermMakesOneCloseRequest) {
    CloseSignals closeSignals([this](int) {
        if (app.m_pMainWnd) app.m_pMainWnd->PostCloseRequest();
    });
    std::raise(SIGTERM);
    ASSERT_TRUE(WaitForFrameGone());
    EXPECT_EQ(log.events, (Events{"close, window hidden", "~view"}));
}

}  // namespace
