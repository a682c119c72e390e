#pragma once
// Window messages posted to a window and handled on the UI thread, as the wave device's
// notifications need them.

#include <QEvent>
#include <QObject>

#include <cstdint>

using UINT = unsigned int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HWND = QObject*;  // the object that receives the window's posted messages

// One posted message. A window (CWnd) turns it into a WindowProc call.
class WindowMessageEvent final : public QEvent {
public:
    WindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
    static QEvent::Type EventType();
    UINT message() const { return m_message; }
    WPARAM wParam() const { return m_wParam; }
    LPARAM lParam() const { return m_lParam; }

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// Thread-safe: queues the message for the window's thread. A window that is gone by then
// never sees it.
void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Drops every message posted to `window` that it has not handled yet.
void RemovePostedMessages(HWND window);
