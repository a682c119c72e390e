/*
 * Gives a Qt widget the behaviour of a message-driven window. Timer ticks and posted events both
 * enter through SendMessage(), which notes the message as current and calls WindowProc(); that
 * hands timers to OnTimer() and commands to OnCmdMsg(), and the rest falls to DefWindowProc().
 * AttachWidget() ties an object to its widget and, for an owner, records the pair in a shared map,
 * through which child and focus lookups get from a widget back to its object. Without a widget,
 * the calls that need one do nothing and return a false, null or empty result.
 */
#include "platform/window/Wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Which object created the window behind each widget.
QHash<const QWidget*, CWnd*>& Owners() {
    static QHash<const QWidget*, CWnd*> owners;
    return owners;
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // The controls' objects go before the widget, which takes the control widgets along.
    m_controls.clear();
    if (!m_widget) return;
    auto found = Owners().find(m_widget.data());
    // The entry may by now name another object that attached the same widget as its owner; that
    // one must stay.
    if (found != Owners().end() && found.value() == this) Owners().erase(found);
    if (m_bOwner) delete m_widget.data();
}

BOOL CWnd::DestroyWindow() {
    if (!m_widget) return FALSE;
    m_controls.clear();
    QWidget* widget = m_widget.data();
    // Cleared before the deletion, so that whatever the widget's destruction runs finds this
    // object already without a window. The destroyed handler set up in AttachWidget() removes the
    // map entry.
    m_widget = nullptr;
    if (m_bOwner) delete widget;
    return TRUE;
}

// The handle is this object itself, with or without a widget; messages posted to it arrive in
// event().
HWND CWnd::GetSafeHwnd() { return this; }

QWidget* CWnd::Widget() const { return m_widget.data(); }

int CWnd::GetDlgCtrlID() const { return m_nID; }

void CWnd::AttachWidget(QWidget* widget, CWnd* parent, int id, bool owner) {
    m_widget = widget;
    m_pParent = parent;
    m_nID = id;
    m_bOwner = owner;
    // A non-owner is not recorded: FromWidget() goes on returning the object that owns the widget.
    if (!owner || !widget) return;
    Owners().insert(widget, this);
    // A widget deleted with its parent's takes its entry along, so that a later widget at the
    // same address is never taken for it.
    QObject::connect(widget, &QObject::destroyed, this, [this, widget] {
        // The widget is already being destroyed, so its address serves as a key and is not
        // dereferenced.
        auto found = Owners().find(widget);
        if (found != Owners().end() && found.value() == this) Owners().erase(found);
    });
}

CWnd* CWnd::FromWidget(const QWidget* widget) { return Owners().value(widget, nullptr); }

// Makes this object a second, non-owning one on the control's widget: destroying it leaves the
// widget alone, and GetDlgItem() still finds the first object.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    CWnd* child = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!child) return FALSE;
    AttachWidget(child->Widget(), parent, static_cast<int>(id), false);
    return TRUE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_widget) return FALSE;
    // The result is the earlier state, not success. The attribute records an explicit disabling of
    // this widget, so a control that is grey just because its parent is disabled counts as
    // enabled.
    const bool wasDisabled = m_widget->testAttribute(Qt::WA_ForceDisabled);
    m_widget->setEnabled(enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const { return m_widget && !m_widget->testAttribute(Qt::WA_ForceDisabled) ? TRUE : FALSE; }

BOOL CWnd::ShowWindow(int nCmdShow) {
    if (!m_widget) return FALSE;
    // isHidden() looks at the widget's own state: a control that is not hidden, in a window not
    // yet shown, counts as visible here but not in IsWindowVisible().
    const bool wasVisible = !m_widget->isHidden();
    if (nCmdShow == SW_HIDE) {
        m_widget->hide();
    } else {
        m_widget->show();
        if (m_widget->isWindow()) {
            m_widget->activateWindow();
            // The focused control shows its focus frame from the start, not only after a first
            // Tab (Qt's default): the participant works by keyboard. Qt clears this on showing.
            m_widget->setAttribute(Qt::WA_KeyboardFocusChange);
        }
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const { return m_widget && m_widget->isVisible() ? TRUE : FALSE; }

// The conversion to std::string selects the other overload; passing the pointer on would call this
// one again.
void CWnd::SetWindowText(const char* utf8) { SetWindowText(std::string(utf8 ? utf8 : "")); }

void CWnd::SetAccessibleText(const std::string& name, const std::string& description) {
    if (!m_widget) return;
    m_widget->setAccessibleName(FromUtf8(name));
    m_widget->setAccessibleDescription(FromUtf8(description));
}

void CWnd::SetWindowText(const std::string& utf8) {
    if (!m_widget) return;
    const QString text = FromUtf8(utf8);
    // Each widget class keeps its text in its own property. GetWindowText() tests the same
    // classes, and the two must stay in step for a text to read back as it was set.
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(m_widget)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(m_widget)) {
        group->setTitle(text);
    } else {
        m_widget->setWindowTitle(text);
    }
}

std::string CWnd::GetWindowText() const {
    if (!m_widget) return {};
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) {
        text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(m_widget)) {
        text = label->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(m_widget)) {
        text = group->title();
    } else {
        text = m_widget->windowTitle();
    }
    return text.toStdString();
}

CWnd* CWnd::GetDlgItem(int id) const {
    if (!m_widget) return nullptr;
    // Grandchildren are not searched, and widgets without a recorded object are passed over. With
    // a duplicate id the first match wins.
    for (QWidget* child : m_widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        CWnd* window = FromWidget(child);
        if (window && window->m_nID == id) return window;
    }
    return nullptr;
}

CWnd* CWnd::SetFocus() {
    // Read before the focus moves; null also when the focused widget has no recorded object.
    CWnd* previous = GetFocus();
    if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? FromWidget(focus) : nullptr;
}

CWnd* CWnd::GetParent() const { return m_pParent.data(); }

uintptr_t CWnd::SetTimer(uintptr_t id, UINT elapseMs, void* callback) {
    // Callbacks are refused before anything changes, so a timer already running under this id goes
    // on.
    if (callback) return 0;
    KillTimer(id);
    // The upper bound keeps the cast to int from going negative: 0xFFFFFFFF becomes 2147483647.
    // GetTimerPeriod() reports this limited value, not the one asked for.
    const int period = static_cast<int>(std::min<UINT>(std::max(elapseMs, USER_TIMER_MINIMUM), 0x7FFFFFFFu));
    // Precise: a coarse timer may be late by 5%, six seconds on a two-minute time-out.
    const int qtId = startTimer(period, Qt::PreciseTimer);
    // The earlier timer with this id has already been stopped, so after a failure none runs.
    if (qtId == 0) return 0;
    m_timers[id] = qtId;
    m_timerPeriods[id] = period;
    return id;
}

UINT CWnd::GetTimerPeriod(uintptr_t id) const {
    auto found = m_timerPeriods.find(id);
    return found == m_timerPeriods.end() ? 0 : static_cast<UINT>(found->second);
}

BOOL CWnd::KillTimer(uintptr_t id) {
    auto found = m_timers.find(id);
    if (found == m_timers.end()) return FALSE;
    killTimer(found->second);
    m_timers.erase(found);
    m_timerPeriods.erase(id);
    return TRUE;
}

void CWnd::timerEvent(QTimerEvent* event) {
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == event->timerId()) {
            // The handler gets the caller's id, not Qt's. It may kill or restart timers and so
            // change the map, which is why the loop is left right after the call.
            SendMessage(WM_TIMER, static_cast<WPARAM>(id), 0);
            return;
        }
    }
    QObject::timerEvent(event);
}

bool CWnd::event(QEvent* event) {
    if (event->type() == WindowMessageEvent::EventType()) {
        const auto* message = static_cast<WindowMessageEvent*>(event);
        SendMessage(message->message(), message->wParam(), message->lParam());
        return true;
    }
    return QObject::event(event);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    if (!m_widget) return;
    QRect area;
    if (!m_widget->isWindow()) {
        // A child is placed in its parent's coordinates, so this area starts at 0,0.
        area = m_widget->parentWidget()->rect();
    } else if (alternateOwner && alternateOwner->Widget()) {
        area = alternateOwner->Widget()->window()->frameGeometry();
    } else {
        QScreen* screen = m_widget->screen() ? m_widget->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        area = screen->availableGeometry();
    }
    // move() places a window by its outer frame, so the frame counts towards its size.
    const QSize size = m_widget->isWindow() ? m_widget->frameGeometry().size() : m_widget->size();
    // An area at x 100, 1000 wide, puts a window 400 wide at 100 + 300 = 400. A window larger than
    // the area sticks out on both sides.
    m_widget->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler may send another message; putting the outer one back lets a later Default() in
    // that handler still forward its own message.
    const Message outer = m_current;
    m_current = {message, wParam, lParam};
    // A frame's close may delete the frame while it handles the message.
    const QPointer<CWnd> alive(this);
    const LRESULT result = WindowProc(message, wParam, lParam);
    if (alive) m_current = outer;
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER: OnTimer(static_cast<uintptr_t>(wParam)); return 0;
        case WM_COMMAND:
            // The command id is in the low word. A command nobody takes goes on to
            // DefWindowProc().
            if (OnCmdMsg(LOWORD(wParam))) return 0;
            break;
        default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

// For use inside a handler: passes on the message being handled with its original parameters,
// whatever the handler's own arguments were.
LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

void CWnd::OnTimer(uintptr_t) { Default(); }

BOOL CWnd::OnCommand(UINT) { return FALSE; }

// The base asks just this window's OnCommand(); an override can pass the command on to further
// objects.
BOOL CWnd::OnCmdMsg(UINT id) { return OnCommand(id); }
