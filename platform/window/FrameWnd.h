#pragma once
// The top-level frame window: holds the active view in its client area, with the menu bar
// above it; translates its accelerator table before any control sees a key; routes commands
// view first; and runs the close sequence for every kind of close request.

#include "platform/window/Accelerators.h"
#include "platform/window/Wnd.h"

#include <QPointer>

#include <string>
#include <vector>

class CDocument;
class CFormView;
class QMainWindow;
class QMenuBar;
class QShortcut;

constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

struct CREATESTRUCT {
    DWORD style = 0;
    std::string title;  // UTF-8
};

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    // The main window's end ends the program's event loop.
    ~CFrameWnd() override;

    // Creates the window, hidden, after PreCreateWindow has had its say on the style. Without
    // WS_THICKFRAME the window keeps the size it is given; without WS_MAXIMIZEBOX it cannot be
    // maximized. FALSE if PreCreateWindow refuses or the window exists already.
    BOOL Create(const char* title = nullptr, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    // Create with everything resource `resourceId` names: the title (the document string's
    // first field), the menu bar, the accelerator table and the window icon. A missing menu,
    // table or icon is left out; FALSE only if Create fails.
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    QMainWindow* MainWindow() const;

    // The title the caption is made of (UTF-8).
    void SetTitle(const std::string& utf8);
    const std::string& GetTitle() const { return m_strTitle; }
    // The caption: with FWS_ADDTOTITLE and a document, "<title> - <document title>"; else the
    // title alone.
    virtual void OnUpdateFrameTitle();

    // Lays the client area out again for the frame's present size.
    void RecalcLayout();
    // Sizes the frame so that its client area (below any menu bar) is `client`; shrinkOnly
    // leaves a dimension that is already smaller as it is.
    void ResizeClientTo(QSize client, bool shrinkOnly);
    QSize ClientSize() const;

    // Replaces the accelerator table. Each entry's key, with exactly its modifiers, sends
    // WM_COMMAND with the entry's command to this frame while it is the active window,
    // whichever control has the focus; a key that matches an entry never reaches a control,
    // even when nobody handles the command. Keypad digits do nothing.
    void SetAccelerators(const std::vector<ACCEL>& table);
    // SetAccelerators with table `resourceId` from the resources; FALSE if there is none.
    BOOL LoadAccelTable(unsigned resourceId);
    const std::vector<ACCEL>& GetAccelerators() const { return m_accelerators; }
    // The menu bar of menu `resourceId`; its items post their commands to this frame. FALSE if
    // there is no such menu or no window yet.
    BOOL LoadMenu(unsigned resourceId);
    QMenuBar* MenuBar() const;

    void SetActiveView(CFormView* view);
    CFormView* GetActiveView() const;
    // The active view's document, or null.
    CDocument* GetActiveDocument() const;
    // The view's widget becomes the client area (CFormView::Create does this).
    void SetViewWidget(QWidget* view);

    // A menu or accelerator command: the active view (its own commands, then its document's),
    // then the frame's own OnCommand, then the application's OnCmdMsg.
    BOOL OnCmdMsg(UINT id) override;

    // A close request (the close box, File Exit, a signal, ...): WM_CLOSE is posted to the
    // frame, so the close runs from the event loop. A request while one waits or a close runs
    // adds nothing. While a modal box's loop runs, the close waits until no modal box is open:
    // the code below the box still uses the windows.
    void PostCloseRequest();
    // TRUE from the start of the close sequence until the frame is shown again.
    BOOL IsClosing() const { return m_bClosing ? TRUE : FALSE; }

    // The window and its view's go; the main window's end ends the program's event loop.
    BOOL DestroyWindow() override;

protected:
    // Base: accepts cs as it is.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // The close sequence (WM_CLOSE): the window hides, then the active document's
    // OnCloseDocument() runs, which destroys the frame; if the frame is still there after it,
    // the window shows again and the program stays open. Without a document the window is
    // destroyed.
    virtual void OnClose();
    // The help commands (ID_HELP_FINDER, ID_DEFAULT_HELP, ID_HELP, ID_CONTEXT_HELP) open the
    // help file.
    BOOL OnCommand(UINT id) override;
    // WM_CLOSE runs OnClose, unless a close runs already or a modal box is open.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The close box's QCloseEvent becomes a close request.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LeaveMainWindowPlace();

    DWORD m_dwStyle = 0;
    std::string m_strTitle;
    QPointer<CWnd> m_pActiveView;
    std::vector<ACCEL> m_accelerators;
    std::vector<QShortcut*> m_shortcuts;
    bool m_bCloseRequested = false;
    bool m_bClosing = false;
};
