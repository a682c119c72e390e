#pragma once
// The window object the program's code talks to: one QObject per window that takes posted
// and sent messages through WindowProc, with the Qt widget that shows it behind it.

#include "platform/window/WinTypes.h"
#include "platform/window/WindowMessage.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTimerEvent;
class QWidget;
struct DialogTemplate;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr UINT MB_OK = 0;
constexpr UINT MB_YESNO = 4;

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr UINT BN_CLICKED = 0;

constexpr UINT TBM_GETPOS = 0x0400;
constexpr UINT TBM_GETRANGEMIN = 0x0401;
constexpr UINT TBM_GETRANGEMAX = 0x0402;
constexpr UINT TBM_SETTIC = 0x0404;
constexpr UINT TBM_SETPOS = 0x0405;
constexpr UINT TBM_SETRANGEMIN = 0x0407;
constexpr UINT TBM_SETRANGEMAX = 0x0408;
constexpr UINT TBM_CLEARTICS = 0x0409;

// Timers shorter than this run at this period, as a system timer does.
constexpr UINT USER_TIMER_MINIMUM = 10;

constexpr UINT LOWORD(WPARAM value) { return static_cast<UINT>(value & 0xFFFFu); }
constexpr WPARAM MAKEWPARAM(UINT low, UINT high) {
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}

class CWnd : public QObject {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The handle posted messages are addressed to: this object.
    HWND GetSafeHwnd();
    // The widget behind the window; null before it is created or after it is gone.
    QWidget* Widget() const;
    int GetDlgCtrlID() const;

    // Nonzero if the window was disabled before the call.
    BOOL EnableWindow(BOOL enable = TRUE);
    // The window's own enabled state (not its parents').
    BOOL IsWindowEnabled() const;
    // Nonzero if the window was visible before the call.
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;

    void SetWindowText(const std::string& utf8);
    void SetWindowText(const char* utf8);
    // What assistive technology says of the control: its name (empty: its text, as Qt gives it)
    // and what it does.
    void SetAccessibleText(const std::string& name, const std::string& description);
    std::string GetWindowText() const;

    // The child window with that id, or null. The object is owned by the window that created
    // the child and lives as long as the child does.
    CWnd* GetDlgItem(int id) const;
    // Gives this window the keyboard focus; returns the window that had it, or null.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* GetParent() const;

    // Periodic WM_TIMER messages with wParam = id until KillTimer. Arming an id that runs
    // restarts it with the new period. Only window timers exist: a callback is refused (0).
    uintptr_t SetTimer(uintptr_t id, UINT elapseMs, void* callback = nullptr);
    BOOL KillTimer(uintptr_t id);
    // The period of a running timer in ms; 0 when the id does not run.
    UINT GetTimerPeriod(uintptr_t id) const;

    // A modal box with no icon, owned by this window's top-level window; a null caption gives
    // the application title. Timers and posted messages go on being handled while it is open.
    // MB_OK: an OK button, returns IDOK. MB_YESNO: the buttons "Да" and "Нет", returns IDYES
    // or IDNO (see ShowMessageBox).
    int MessageBox(const std::string& text, const char* caption = nullptr, UINT type = MB_OK);

    // A top-level window is centred in its screen's available area (or over alternateOwner's
    // window); a child window in its parent.
    void CenterWindow(CWnd* alternateOwner = nullptr);

    // Calls WindowProc at once and returns its result.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Command routing: TRUE if some handler took the command. A window offers it to its own
    // OnCommand; a frame first to its active view.
    virtual BOOL OnCmdMsg(UINT id);

    // Binds this object to the child `id` of `parent` (which keeps owning it), as a second
    // handle to the same window. FALSE if there is no such child.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    // The object that created the window behind `widget`, or null.
    static CWnd* FromWidget(const QWidget* widget);

    // Destroys the window (the widget and its children's); the object stays, without a window.
    // FALSE if there is no window.
    virtual BOOL DestroyWindow();

protected:
    // Base: WM_TIMER goes to OnTimer(wParam), WM_COMMAND to OnCmdMsg(LOWORD(wParam));
    // anything else, and a command nobody takes, to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // What a window of this kind does with a message by itself; controls answer theirs here.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled now.
    LRESULT Default();
    virtual void OnTimer(uintptr_t id);
    virtual BOOL OnCommand(UINT id);

    // Puts `widget` behind this window. An owner deletes the widget when it goes and is the
    // object FromWidget finds; a second handle (SubclassDlgItem) only refers to it.
    void AttachWidget(QWidget* widget, CWnd* parent, int id, bool owner);

    // Makes the objects of a template's controls, whose widgets `widgets` (CreateDialogControls)
    // are children of this window's: this window owns them, and a button's click becomes
    // WM_COMMAND with the button's id to this window (after a check box has toggled itself).
    void CreateControlWindows(const DialogTemplate& dialog, const std::vector<QWidget*>& widgets);

    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Message {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    QPointer<QWidget> m_widget;
    bool m_bOwner = false;
    QPointer<CWnd> m_pParent;
    int m_nID = 0;
    Message m_current;
    std::map<uintptr_t, int> m_timers;  // our timer id -> Qt's timer id
    std::map<uintptr_t, int> m_timerPeriods;
    std::vector<std::unique_ptr<CWnd>> m_controls;
};
