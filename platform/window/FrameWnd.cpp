/*
 * Wraps a QMainWindow as the program's frame and funnels its events into window messages. Create
 * makes the window, then binds the accelerators and an event filter to it; LoadFrame adds the
 * menu, table and icon, which need that window. Shortcuts send WM_COMMAND, and OnCmdMsg offers a
 * command to the view, the frame and the application until one takes it. Close requests become a
 * posted WM_CLOSE, which WindowProc drops, delays or hands to OnClose, guided by m_bCloseRequested
 * (one is waiting) and m_bClosing (one is running).
 */
#include "platform/window/FrameWnd.h"

#include "platform/window/CommandIds.h"
#include "platform/window/Document.h"
#include "platform/window/FormView.h"
#include "platform/window/Help.h"
#include "platform/window/Menu.h"
#include "platform/window/ProgramEnd.h"
#include "platform/window/Resources.h"
#include "platform/window/WinApp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {

// How soon a close request that waits for a modal box to end looks again.
constexpr int kModalRetryMs = 100;

// CustomizeWindowHint turns off Qt's default decorations, so only those the style asks for appear.
// WS_CAPTION is two bits, hence the comparison with the whole mask: one bit alone gives no title
// bar.
Qt::WindowFlags FlagsOf(DWORD style) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Rows above the client area: the menu bar, when there is one.
int MenuExtent(const QMainWindow* window) {
    const QWidget* menu = window->menuWidget();
    // isHidden() is true only for a bar that is itself hidden, so the bar of a frame not yet shown
    // still counts. The size hint serves because no layout may have run by then.
    return menu && !menu->isHidden() ? menu->sizeHint().height() : 0;
}

}  // namespace

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    if (QWidget* window = Widget()) window->removeEventFilter(this);
    LeaveMainWindowPlace();
}

void CFrameWnd::LeaveMainWindowPlace() {
    CWinApp* app = AfxGetApp();
    // Clearing m_pMainWnd first makes this work once: the destructor calls it again after
    // DestroyWindow and then finds nothing to do.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        RequestProgramEnd(0);
    }
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CFrameWnd::Create(const char* title, DWORD style) {
    if (Widget()) return FALSE;
    CREATESTRUCT cs{style, title ? title : ""};
    if (!PreCreateWindow(cs)) return FALSE;
    // Style and title are read back from cs, since an override of PreCreateWindow may have changed
    // them.
    m_dwStyle = cs.style;
    m_strTitle = cs.title;
    auto* window = new QMainWindow(nullptr, FlagsOf(cs.style));
    // Placed by default: as large as the screen's free area, until the view sizes it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
    if (!(m_dwStyle & WS_THICKFRAME)) window->setFixedSize(window->size());
    AttachWidget(window, nullptr, 0, true);
    window->installEventFilter(this);
    OnUpdateFrameTitle();
    // A table set before the window existed was only stored; its shortcuts are made now. The
    // argument is the member itself, which the self-assignment inside leaves intact.
    SetAccelerators(m_accelerators);
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style) {
    std::string title;
    // Only the text before the first newline is the title: "Draw\nSheet" gives "Draw". Without a
    // newline, find returns npos and substr takes the whole string.
    if (const std::optional<std::string> text = LoadResourceString(resourceId))
        title = text->substr(0, text->find('\n'));
    if (!Create(title.c_str(), style)) return FALSE;
    LoadMenu(resourceId);
    LoadAccelTable(resourceId);
    const QIcon icon = LoadIcon(resourceId);
    if (!icon.isNull()) MainWindow()->setWindowIcon(icon);
    return TRUE;
}

QMainWindow* CFrameWnd::MainWindow() const { return static_cast<QMainWindow*>(Widget()); }

void CFrameWnd::SetTitle(const std::string& utf8) {
    m_strTitle = utf8;
    OnUpdateFrameTitle();
}

void CFrameWnd::OnUpdateFrameTitle() {
    QMainWindow* window = MainWindow();
    if (!window) return;
    std::string caption = m_strTitle;
    const CDocument* document = GetActiveDocument();
    if ((m_dwStyle & FWS_ADDTOTITLE) && document) {
        // With the title "Draw" and the document "a.txt" the caption is "Draw - a.txt"; with an
        // empty title it is "a.txt", without the dash.
        caption = caption.empty() ? document->GetTitle() : caption + " - " + document->GetTitle();
    }
    window->setWindowTitle(QString::fromStdString(caption));
}

void CFrameWnd::RecalcLayout() {
    QMainWindow* window = MainWindow();
    if (!window || !window->layout()) return;
    // Invalidating drops the cached sizes, and activate() lays out at once instead of at the next
    // event, so callers can read the new geometry straight away.
    window->layout()->invalidate();
    window->layout()->activate();
}

QSize CFrameWnd::ClientSize() const {
    const QMainWindow* window = MainWindow();
    if (!window) return {};
    return {window->width(), window->height() - MenuExtent(window)};
}

void CFrameWnd::ResizeClientTo(QSize client, bool shrinkOnly) {
    QMainWindow* window = MainWindow();
    if (!window) return;
    // For example, a client area of 800x575 under a 25 pixel menu, asked to shrink to 400x700,
    // gives a target of 400x575 and a window of 400x600.
    const QSize target = shrinkOnly ? client.boundedTo(ClientSize()) : client;
    const QSize size(target.width(), target.height() + MenuExtent(window));
    if (m_dwStyle & WS_THICKFRAME) {
        window->resize(size);
    } else {
        // A fixed window's minimum and maximum equal its size, so a plain resize() could not
        // change it.
        window->setFixedSize(size);
    }
    RecalcLayout();
}

void CFrameWnd::SetAccelerators(const std::vector<ACCEL>& table) {
    m_accelerators = table;
    // The old shortcuts are deleted here, so the list must hold live ones only; DestroyWindow
    // empties it for that reason.
    for (QShortcut* shortcut : m_shortcuts) delete shortcut;
    m_shortcuts.clear();
    QMainWindow* window = MainWindow();
    if (!window) return;
    for (const ACCEL& entry : m_accelerators) {
        auto* shortcut = new QShortcut(KeySequenceOf(entry), window);
        shortcut->setContext(Qt::WindowShortcut);
        const UINT command = entry.cmd;
        QObject::connect(shortcut, &QShortcut::activated, this,
                         [this, command] { SendMessage(WM_COMMAND, MAKEWPARAM(command, 1), 0); });
        m_shortcuts.push_back(shortcut);
    }
    BlockKeypadDigits(window);
}

BOOL CFrameWnd::LoadAccelTable(unsigned resourceId) {
    const std::optional<std::vector<ACCEL>> table = LoadAccelerators(resourceId);
    if (!table) return FALSE;
    SetAccelerators(*table);
    return TRUE;
}

BOOL CFrameWnd::LoadMenu(unsigned resourceId) {
    QMainWindow* window = MainWindow();
    const std::optional<MenuTemplate> menu = LoadMenuTemplate(resourceId);
    if (!window || !menu) return FALSE;
    window->setMenuBar(CreateMenuBar(*menu, this, window));
    return TRUE;
}

QMenuBar* CFrameWnd::MenuBar() const {
    const QMainWindow* window = MainWindow();
    // QMainWindow::menuBar() would create an empty bar when there is none, so the menu widget is
    // asked for instead.
    return window ? qobject_cast<QMenuBar*>(window->menuWidget()) : nullptr;
}

void CFrameWnd::SetActiveView(CFormView* view) { m_pActiveView = view; }

// SetActiveView alone stores this pointer and takes a CFormView, so the downcast holds. The
// QPointer reads null once the view is destroyed.
CFormView* CFrameWnd::GetActiveView() const { return static_cast<CFormView*>(m_pActiveView.data()); }

CDocument* CFrameWnd::GetActiveDocument() const {
    const CFormView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::SetViewWidget(QWidget* view) {
    // The main window takes ownership of the view's widget and deletes the central widget it
    // replaces.
    if (QMainWindow* window = MainWindow()) window->setCentralWidget(view);
}

BOOL CFrameWnd::OnCmdMsg(UINT id) {
    if (CFormView* view = GetActiveView(); view && view->OnCmdMsg(id)) return TRUE;
    if (OnCommand(id)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id) ? TRUE : FALSE;
}

BOOL CFrameWnd::OnCommand(UINT id) {
    using namespace framework_command;
    if (id != kHelpFinder && id != kDefaultHelp && id != kHelp && id != kContextHelp) return CWnd::OnCommand(id);
    CWinApp* app = AfxGetApp();
    if (!app) {
        OpenHelpFile(this);
    } else if (id == kHelp) {
        app->OnHelp();
    } else if (id == kContextHelp) {
        app->OnContextHelp();
    } else {
        app->OnHelpFinder();
    }
    // Help commands count as handled in every branch, so OnCmdMsg does not pass them on to the
    // application a second time.
    return TRUE;
}

void CFrameWnd::PostCloseRequest() {
    if (m_bClosing || m_bCloseRequested || !Widget()) return;
    m_bCloseRequested = true;
    PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CLOSE) return CWnd::WindowProc(message, wParam, lParam);
    if (m_bClosing) {
        m_bCloseRequested = false;
        return 0;
    }
    if (QApplication::activeModalWidget()) {
        // The flag stays set while the timer runs, so PostCloseRequest adds no second request.
        // With the frame as its context, the timer does nothing if the frame is gone by then.
        m_bCloseRequested = true;
        QTimer::singleShot(kModalRetryMs, this, [this] { PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0); });
        return 0;
    }
    // Cleared before OnClose, so that after a close the document turns down a new request can be
    // posted.
    m_bCloseRequested = false;
    OnClose();
    return 0;
}

void CFrameWnd::OnClose() {
    CDocument* document = GetActiveDocument();
    if (!document) {
        DestroyWindow();
        return;
    }
    m_bClosing = true;
    // OnCloseDocument may delete this frame, so no member may be touched afterwards until the
    // QPointer shows that it still exists.
    const QPointer<CFrameWnd> alive(this);
    ShowWindow(SW_HIDE);
    document->OnCloseDocument();
    if (!alive) return;
    m_bClosing = false;
    // The object can outlive its window; only a frame that still has one is shown again.
    if (Widget()) ShowWindow(SW_SHOW);
}

BOOL CFrameWnd::DestroyWindow() {
    // With the filter gone first, a close event during the teardown cannot post another close
    // request.
    if (QWidget* window = Widget()) window->removeEventFilter(this);
    m_shortcuts.clear();  // they go with the window
    const BOOL destroyed = CWnd::DestroyWindow();
    LeaveMainWindowPlace();
    return destroyed;
}

bool CFrameWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Widget() && event->type() == QEvent::Close) {
        // An accepted close event would make Qt hide the window at once. Ignoring it leaves the
        // window up until WM_CLOSE is handled.
        event->ignore();
        PostCloseRequest();
        return true;
    }
    return CWnd::eventFilter(watched, event);
}
