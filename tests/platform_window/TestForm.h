#pragma once
// The experiment form as the program builds it: a frame with the accelerator table and a form
// view on template 101 that records what reaches it.

#include "platform/window/Controls.h"
#include "platform/window/FormView.h"
#include "platform/window/FrameWnd.h"
#include "tests/platform_window/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QWindow>

#include <set>
#include <vector>

class RecordingView : public CFormView {
public:
    RecordingView() : CFormView(101) {}

    struct Command {
        UINT id;
        int check;  // the button's check state when its command arrived, or -1
    };
    std::vector<Command> commands;
    std::vector<UINT> messages;  // every message through WindowProc
    std::vector<uintptr_t> ticks;
    std::set<UINT> handled;  // commands this view takes

    CButton m_btnSoundCheck;
    CButton m_btnAnswerMatch;
    CSliderCtrl m_sldNote;
    CStatic m_txtTrialStatus;
    int exchanges = 0;

    using CWnd::Default;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        ++exchanges;
        CFormView::DoDataExchange(pDX);
        DDX_Control(pDX, 1004, m_btnSoundCheck);
        DDX_Control(pDX, 1015, m_btnAnswerMatch);
        DDX_Control(pDX, 1011, m_sldNote);
        DDX_Control(pDX, 1014, m_txtTrialStatus);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        return CFormView::WindowProc(message, wParam, lParam);
    }
    BOOL OnCommand(UINT id) override {
        auto* button = dynamic_cast<CButton*>(GetDlgItem(static_cast<int>(id)));
        commands.push_back({id, button ? button->GetCheck() : -1});
        return handled.count(id) ? TRUE : CFormView::OnCommand(id);
    }
    void OnTimer(uintptr_t id) override {
        ticks.push_back(id);
        CFormView::OnTimer(id);
    }
};

class RecordingFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;  // what reached the frame's own table

protected:
    BOOL OnCommand(UINT id) override {
        commands.push_back(id);
        return TRUE;
    }
};

// Frame and view built in the program's order; the frame is not shown until Show().
class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiApp();
        ASSERT_TRUE(frame.Create("Sonivex - test", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | FWS_ADDTOTITLE));
        ASSERT_TRUE(frame.LoadAccelTable(128));
        ASSERT_TRUE(view.Create(&frame));
        frame.SetActiveView(&view);
        view.OnInitialUpdate();
        frame.RecalcLayout();
        view.ResizeParentToFit(TRUE);
    }

    void Show() {
        frame.ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    }

    QWindow* Window() { return frame.Widget()->windowHandle(); }

    template <class T = QWidget>
    T* Control(int id) {
        CWnd* control = view.GetDlgItem(id);
        return control ? qobject_cast<T*>(control->Widget()) : nullptr;
    }

    // Command ids the view has seen, in order.
    std::vector<UINT> ViewCommands() const {
        std::vector<UINT> ids;
        for (const auto& c : view.commands) ids.push_back(c.id);
        return ids;
    }

    RecordingFrame frame;
    RecordingView view;
};
