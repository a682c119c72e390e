/*
 * Maps Win32-style window styles, accelerators and command routing onto a QMainWindow. Create lets
 * PreCreateWindow edit the style and title, builds the window and installs the stored
 * accelerators; a view's form can then become the central widget and ResizeClientTo fits the
 * window around it. Shortcuts send WM_COMMAND to the frame, and OnCmdMsg offers a command to the
 * active view before the frame's own OnCommand.
 */
#include "platform/FrameWnd.h"

#include "platform/FormView.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QShortcut>

namespace {

Qt::WindowFlags FlagsOf(DWORD style) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    // WS_CAPTION is two bits and both must be set: 0x00800000 alone gives no title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Rows above the client area: the menu bar, when there is one.
int MenuExtent(const QMainWindow* window) {
    // isHidden() stays false for a menu bar whose window is merely not shown yet, so its height
    // counts before the first show.
    const QWidget* menu = window->menuWidget();
    return menu && !menu->isHidden() ? menu->sizeHint().height() : 0;
}

}  // namespace

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CFrameWnd::Create(const char* title, DWORD style) {
    if (Widget()) return FALSE;
    CREATESTRUCT cs{style, title ? title : ""};
    if (!PreCreateWindow(cs)) return FALSE;
    m_dwStyle = cs.style;
    auto* window = new QMainWindow(nullptr, FlagsOf(cs.style));
    window->setWindowTitle(QString::fromStdString(cs.title));
    // Placed by default: as large as the screen's free area, until the view sizes it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
    AttachWidget(window, nullptr, 0, true);
    // Needs the attached window: a table set before Create was only stored, and gets its shortcuts
    // here.
    SetAccelerators(m_accelerators);
    return TRUE;
}

QMainWindow* CFrameWnd::MainWindow() const { return static_cast<QMainWindow*>(Widget()); }

void CFrameWnd::RecalcLayout() {
    QMainWindow* window = MainWindow();
    if (!window || !window->layout()) return;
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
    // Each dimension is limited on its own: asking 640x480 of an 800x300 client gives 640x300.
    const QSize target = shrinkOnly ? client.boundedTo(ClientSize()) : client;
    const QSize size(target.width(), target.height() + MenuExtent(window));
    if (m_dwStyle & WS_THICKFRAME) {
        window->resize(size);
    } else {
        window->setFixedSize(size);
    }
    RecalcLayout();
}

void CFrameWnd::SetAccelerators(const std::vector<ACCEL>& table) {
    m_accelerators = table;
    // Old shortcuts go first: two with the same key in one window are ambiguous, and Qt then does
    // not emit activated.
    for (QShortcut* shortcut : m_shortcuts) delete shortcut;
    m_shortcuts.clear();
    QMainWindow* window = MainWindow();
    if (!window) return;
    for (const ACCEL& entry : m_accelerators) {
        auto* shortcut = new QShortcut(KeySequenceOf(entry), window);
        shortcut->setContext(Qt::WindowShortcut);
        // Copied because the lambda outlives the loop's reference to the table entry.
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

void CFrameWnd::SetActiveView(CFormView* view) { m_pActiveView = view; }

// The QPointer turns null when the view is destroyed, and OnCmdMsg then goes straight to the
// frame.
CFormView* CFrameWnd::GetActiveView() const { return static_cast<CFormView*>(m_pActiveView.data()); }

void CFrameWnd::SetViewWidget(QWidget* view) {
    // The window takes ownership of the form and disposes of a different central widget that it
    // replaces.
    if (QMainWindow* window = MainWindow()) window->setCentralWidget(view);
}

BOOL CFrameWnd::OnCmdMsg(UINT id) {
    if (CFormView* view = GetActiveView(); view && view->OnCmdMsg(id)) return TRUE;
    return OnCommand(id);
}
