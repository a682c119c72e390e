/*
 * Drives the shell's document, frame, view and application classes for real and records the order
 * in which calls reach them. The overrides note an event first and then mostly pass the call to
 * the base class; a command is claimed instead when the object's name is in the log's `handles`
 * set. ShellTest owns the log, which the objects hold by reference, and gives the template
 * factories that build the Trio classes on demand. SetUp() registers that template, and a test
 * then calls Start(), which opens a document, shows the frame and empties the log, so later
 * comparisons begin from a clean list.
 */
#pragma once
// A small program of the shell's classes: an application, a document, a frame with the main
// frame's style and a form view on template 101, made by a single-document template on
// resource 128. Every object writes what reaches it into one log.

#include "platform/window/DocTemplate.h"
#include "platform/window/Document.h"
#include "platform/window/FormView.h"
#include "platform/window/FrameWnd.h"
#include "platform/window/WinApp.h"
#include "tests/platform_window/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWindow>

#include <functional>
#include <set>
#include <string>
#include <vector>

struct ShellLog {
    std::vector<std::string> events;
    std::set<std::string> handles;  // "view", "doc", "frame", "app": who takes commands
    void Add(const std::string& event) { events.push_back(event); }
};

class TrioDoc : public CDocument {
public:
    explicit TrioDoc(ShellLog& log) : m_log(log) {}
    // The answer SaveModified() gives as it stands; the base class's own handling is not run.
    BOOL saveModified = TRUE;
    bool keepFrameOnClose = false;      // the hook returns without closing, as after a failed save
    std::function<void()> duringClose;  // runs inside the hook, before the frame goes

    BOOL OnNewDocument() override {
        m_log.Add("new");
        return CDocument::OnNewDocument();
    }
    BOOL OnOpenDocument(const char* path) override {
        m_log.Add("open");
        return CDocument::OnOpenDocument(path);
    }
    BOOL SaveModified() override {
        m_log.Add("save?");
        return saveModified;
    }
    // Visibility is logged first, because both the hook and the base call may change it.
    // `duringClose` runs even when `keepFrameOnClose` is set; that flag only skips the base call.
    void OnCloseDocument() override {
        POSITION position = GetFirstViewPosition();
        const CFormView* view = GetNextView(position);
        // A document without a view is logged as "hidden", and the null check keeps
        // GetParentFrame() from being called on nothing.
        const bool shown = view && view->GetParentFrame()->IsWindowVisible();
        m_log.Add(std::string("close, window ") + (shown ? "shown" : "hidden"));
        if (duringClose) duringClose();
        if (keepFrameOnClose) return;
        CDocument::OnCloseDocument();
    }
    // Unlike the view, frame and application, an unclaimed command is refused here without asking
    // the base class.
    BOOL OnCmdMsg(UINT id) override {
        m_log.Add("doc:" + std::to_string(id));
        return m_log.handles.count("doc") ? TRUE : FALSE;
    }

private:
    ShellLog& m_log;
};

class TrioView : public CFormView {
public:
    explicit TrioView(ShellLog& log) : CFormView(101), m_log(log) {}
    ~TrioView() override { m_log.Add("~view"); }

    // The base call comes first, then the frame is laid out, and last the frame is fitted to the
    // form. The frame's client area is expected to equal the form's total size afterwards.
    void OnInitialUpdate() override {
        m_log.Add("init");
        CFormView::OnInitialUpdate();
        GetParentFrame()->RecalcLayout();
        ResizeParentToFit(TRUE);
    }

protected:
    // Returning TRUE ends the command's route here. Otherwise the base class passes it on, which
    // is how "doc:" comes to follow "view:" in the log.
    BOOL OnCommand(UINT id) override {
        m_log.Add("view:" + std::to_string(id));
        return m_log.handles.count("view") ? TRUE : CFormView::OnCommand(id);
    }

private:
    ShellLog& m_log;
};

class TrioFrame : public CFrameWnd {
public:
    explicit TrioFrame(ShellLog& log) : m_log(log) {}

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
        // Assigned, not combined with what the base class set, so a sizing border or maximize box
        // from there does not survive.
        cs.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | FWS_ADDTOTITLE;
        return TRUE;
    }
    BOOL OnCommand(UINT id) override {
        m_log.Add("frame:" + std::to_string(id));
        return m_log.handles.count("frame") ? TRUE : CFrameWnd::OnCommand(id);
    }

private:
    ShellLog& m_log;
};

class TrioApp : public CWinApp {
public:
    explicit TrioApp(ShellLog& log) : m_log(log) {}
    // Succeeds by default; a test can put its own start-up code here without deriving another
    // class.
    std::function<BOOL()> initInstance = [] { return TRUE; };

    BOOL InitInstance() override { return initInstance(); }
    BOOL OnCmdMsg(UINT id) override {
        m_log.Add("app:" + std::to_string(id));
        return m_log.handles.count("app") ? TRUE : CWinApp::OnCmdMsg(id);
    }

private:
    ShellLog& m_log;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its QApplication before any widget is made, and the frame and view are made
        // later, when the template opens a document.
        GuiApp();
        app.AddDocTemplate(docTemplate);
    }

    // The program's start: a new document, shown.
    void Start() {
        ASSERT_NE(docTemplate->OpenDocumentFile(nullptr), nullptr);
        Frame()->ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()->Widget()->windowHandle()));
        // Drops "new", "init" and the other start-up events, so a test can compare the whole log
        // with just what it caused.
        log.events.clear();
    }

    // The casts here and in View() hold because the factories given to `docTemplate` build exactly
    // these types.
    TrioDoc* Doc() const { return static_cast<TrioDoc*>(docTemplate->GetDocument()); }
    CFrameWnd* Frame() const { return docTemplate->GetFrame(); }
    TrioView* View() const { return static_cast<TrioView*>(docTemplate->GetView()); }
    QWindow* Window() const { return Frame()->Widget()->windowHandle(); }

    // The second pass delivers what was posted during the first pass or the wait. With 0 there is
    // no waiting, just two rounds of pending events.
    static void Pump(int ms = 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (ms > 0) QTest::qWait(ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    ShellLog log;  // before the app: the objects write into it as they go
    TrioApp app{log};
    // The factories capture `this` and run only when a document is opened, by which time `log` is
    // fully constructed.
    CSingleDocTemplate* docTemplate = new CSingleDocTemplate(
        128, [this] { return std::make_unique<TrioDoc>(log); }, [this] { return std::make_unique<TrioFrame>(log); },
        [this] { return std::make_unique<TrioView>(log); });
};
