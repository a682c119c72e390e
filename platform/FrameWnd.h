#pragma once
// The top-level frame window: holds the active view in its client area, translates its
// accelerator table before any control sees a key, and routes commands view first.

#include "platform/Accelerators.h"
#include "platform/Wnd.h"

#include <QPointer>

#include <string>
#include <vector>

class CFormView;
class QMainWindow;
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
    ~CFrameWnd() override;

    // Creates the window, hidden, after PreCreateWindow has had its say on the style. Without
    // WS_THICKFRAME the window keeps the size it is given; without WS_MAXIMIZEBOX it cannot be
    // maximized. FALSE if PreCreateWindow refuses or the window exists already.
    BOOL Create(const char* title = nullptr, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    QMainWindow* MainWindow() const;
    DWORD GetStyle() const { return m_dwStyle; }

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

    void SetActiveView(CFormView* view);
    CFormView* GetActiveView() const;
    // The view's widget becomes the client area (CFormView::Create does this).
    void SetViewWidget(QWidget* view);

    // The active view first (its own commands, later its document's), then the frame's own
    // OnCommand.
    BOOL OnCmdMsg(UINT id) override;

protected:
    // Base: accepts cs as it is.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

private:
    DWORD m_dwStyle = 0;
    QPointer<CWnd> m_pActiveView;
    std::vector<ACCEL> m_accelerators;
    std::vector<QShortcut*> m_shortcuts;
};
