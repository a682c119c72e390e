/*
 * Carries window messages as Qt events of one type, registered at first use, so that a window's
 * pending messages can be removed without touching its other events.
 */
#include "platform/window/WindowMessage.h"

#include <QCoreApplication>

QEvent::Type WindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Qt's queue takes ownership of the event.
    if (window) QCoreApplication::postEvent(window, new WindowMessageEvent(message, wParam, lParam));
}

void RemovePostedMessages(HWND window) {
    if (window) QCoreApplication::removePostedEvents(window, WindowMessageEvent::EventType());
}
