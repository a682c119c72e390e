// Messages reach a window through WindowProc: posted ones, sent ones and timer ticks.

#include "platform/window/Wnd.h"
#include "tests/platform_window/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>

namespace {

// 0x8001 lies in the range from 0x8000 that Win32 leaves to applications, so it cannot be taken
// for a system message such as WM_TIMER.
constexpr UINT kProbe = 0x8001;

// Logs each message before handling it. kProbe is answered here with `answer`; the rest goes on to
// CWnd::WindowProc, the way by which WM_TIMER gets to OnTimer.
class ProbeWnd : public CWnd {
public:
    struct Seen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Seen> seen;        // through WindowProc
    std::vector<uintptr_t> ticks;  // through OnTimer
    std::vector<LRESULT> defaults;
    LRESULT answer = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back({message, wParam, lParam});
        if (message == kProbe) return answer;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void OnTimer(uintptr_t id) override {
        ticks.push_back(id);
        defaults.push_back(Default());  // default processing of WM_TIMER: nothing, and no second tick
    }
};

// Runs the event loop until `done` or two seconds have passed.
template <class Done>
bool Spin(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) QTest::qWait(5);
    // Asked once more after the loop, so a condition that came true during the last wait still
    // counts after the time limit.
    return done();
}

TEST(WindowMessages, PostedMessageArrivesThroughWindowProcLater) {
    GuiApp();
    ProbeWnd window;
    PostMessage(window.GetSafeHwnd(), kProbe, 7, -3);
    // Nothing has run the event loop yet, so a message seen here would mean that posting had
    // called the window directly.
    EXPECT_TRUE(window.seen.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(window.seen[0].message, kProbe);
    EXPECT_EQ(window.seen[0].wParam, 7u);
    // A negative value shows that lParam keeps its sign on the way through the queue.
    EXPECT_EQ(window.seen[0].lParam, -3);
}

TEST(WindowMessages, PostedMessagesKeepTheirOrder) {
    GuiApp();
    ProbeWnd window;
    for (WPARAM i = 0; i < 5; ++i) PostMessage(window.GetSafeHwnd(), kProbe, i, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(window.seen.size(), 5u);
    for (WPARAM i = 0; i < 5; ++i) EXPECT_EQ(window.seen[i].wParam, i);
}

TEST(WindowMessages, MessageToAWindowThatIsGoneIsDropped) {
    GuiApp();
    auto* window = new ProbeWnd;
    PostMessage(window->GetSafeHwnd(), kProbe, 1, 0);
    // The message is still queued when its target goes. The test has no value to compare: it
    // passes if the next call returns without touching freed memory.
    delete window;
    QCoreApplication::processEvents();  // must not reach the deleted window
    SUCCEED();
}

TEST(WindowMessages, SentMessageRunsAtOnceAndReturnsTheResult) {
    GuiApp();
    ProbeWnd window;
    window.answer = 42;
    // 42 differs from the default result 0, so it can only be WindowProc's own answer. No event
    // loop runs between the call and the check.
    EXPECT_EQ(window.SendMessage(kProbe, 1, 2), 42);
    ASSERT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(window.SendMessage(0x7FFF), 0);  // nobody handles it: default processing
}

TEST(WindowMessages, TimerTicksPassWindowProcThenOnTimer) {
    GuiApp();
    ProbeWnd window;
    EXPECT_EQ(window.SetTimer(7, 20), 7u);
    ASSERT_TRUE(Spin([&] { return window.ticks.size() >= 3; }));
    EXPECT_TRUE(window.KillTimer(7));
    for (uintptr_t id : window.ticks) EXPECT_EQ(id, 7u);
    for (LRESULT result : window.defaults) EXPECT_EQ(result, 0);
    ASSERT_GE(window.seen.size(), 3u);
    EXPECT_EQ(window.seen[0].message, WM_TIMER);
    EXPECT_EQ(window.seen[0].wParam, 7u);
    // One WindowProc entry for each OnTimer call. A Default() that dispatched WM_TIMER again would
    // make extra entries.
    EXPECT_EQ(window.seen.size(), window.ticks.size());  // Default() sent nothing further

    // 80 ms is four periods of the 20 ms timer, so one that survived KillTimer would raise the
    // count.
    const size_t ticks = window.ticks.size();
    QTest::qWait(80);
    EXPECT_EQ(window.ticks.size(), ticks);
}

TEST(WindowMessages, TwoTimersTickWithTheirOwnIds) {
    GuiApp();
    ProbeWnd window;
    window.SetTimer(1, 15);
    window.SetTimer(2, 15);
    // Both ids have to tick twice, which fails if arming the second timer replaces the first.
    ASSERT_TRUE(Spin([&] {
        return std::count(window.ticks.begin(), window.ticks.end(), 1u) >= 2 &&
               std::count(window.ticks.begin(), window.ticks.end(), 2u) >= 2;
    }));
}

TEST(WindowMessages, ArmingARunningTimerRestartsItWithTheNewPeriod) {
    GuiApp();
    ProbeWnd window;
    // Both periods are far longer than the test, so no tick interferes while the dispatcher's own
    // list is examined.
    window.SetTimer(1, 100000);
    window.SetTimer(1, 60000);
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance()->registeredTimers(&window);
    // A single entry shows that the second SetTimer replaced the first timer and did not add
    // another under the same id.
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0].interval, 60000);
    EXPECT_EQ(timers[0].timerType, Qt::PreciseTimer);
    EXPECT_GT(QAbstractEventDispatcher::instance()->remainingTime(timers[0].timerId), 55000);
    EXPECT_EQ(window.GetTimerPeriod(1), 60000u);

    window.SetTimer(1, 20);  // and the new period takes effect
    ASSERT_TRUE(Spin([&] { return !window.ticks.empty(); }));
}

TEST(WindowMessages, KillTimerOfAnUnknownIdFailsShortPeriodsAreRaisedAndCallbacksRefused) {
    GuiApp();
    ProbeWnd window;
    EXPECT_FALSE(window.KillTimer(3));
    window.SetTimer(3, 1);  // shorter than a system timer can be
    EXPECT_EQ(window.GetTimerPeriod(3), USER_TIMER_MINIMUM);
    EXPECT_TRUE(window.KillTimer(3));
    // A period of 0 means that no timer has this id.
    EXPECT_EQ(window.GetTimerPeriod(3), 0u);
    int callback = 0;
    EXPECT_EQ(window.SetTimer(3, 10, &callback), 0u);
    // Timer 3 was killed above, so an entry found here could only come from the refused call.
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&window).isEmpty());
}

TEST(WindowMessages, TimerKilledInsideItsOwnTickStops) {
    GuiApp();
    class SelfKilling : public ProbeWnd {
    protected:
        void OnTimer(uintptr_t id) override {
            // The tick is recorded before the kill; the 60 ms wait below then leaves room for
            // several more 10 ms periods.
            ProbeWnd::OnTimer(id);
            KillTimer(id);
        }
    } window;
    window.SetTimer(5, 10);
    ASSERT_TRUE(Spin([&] { return !window.ticks.empty(); }));
    QTest::qWait(60);
    EXPECT_EQ(window.ticks.size(), 1u);
}

}  // namespace
