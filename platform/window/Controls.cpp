/*
 * Maps Win32-style control messages to calls on Qt widgets. Most public methods send a message to
 * their own window and DefWindowProc carries it out on the widget, so a method call and a message
 * sent by other code have the same effect. Messages not handled here go on to CWnd.
 */
#include "platform/window/Controls.h"

#include "platform/window/ControlWidgets.h"

#include <QAbstractButton>

#include <algorithm>
#include <climits>

namespace {

// Narrows by clamping, not by cutting bits: with a 64-bit LPARAM, 4294967301 becomes INT_MAX,
// where a plain cast would give 5.
int ToInt(LPARAM value) { return static_cast<int>(std::clamp<LPARAM>(value, INT_MIN, INT_MAX)); }

}  // namespace

void CButton::SetCheck(int state) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(state), 0); }

int CButton::GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK, 0, 0)); }

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    auto* button = qobject_cast<QAbstractButton*>(Widget());
    switch (message) {
        // A group box is a CButton too but not a QAbstractButton, so button is null and it reads
        // as unchecked.
        case BM_GETCHECK: return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // setChecked does not emit clicked(), so setting the state this way sends no
            // WM_COMMAND.
            if (button && button->isCheckable()) button->setChecked(wParam != BST_UNCHECKED);
            return 0;
        default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
    // Going from 0..100 to 200..300, the first message gives 200..200, as QSlider raises the
    // maximum along with the minimum, and the second gives 200..300.
    SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
}

int CSliderCtrl::GetRangeMin() const {
    return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETRANGEMIN, 0, 0));
}

int CSliderCtrl::GetRangeMax() const {
    return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETRANGEMAX, 0, 0));
}

int CSliderCtrl::GetPos() const {
    return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETPOS, 0, 0));
}

void CSliderCtrl::SetPos(int position) { SendMessage(TBM_SETPOS, TRUE, position); }

BOOL CSliderCtrl::SetTic(int position) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, position)); }

std::vector<int> CSliderCtrl::GetTics() const {
    // Reads the widget directly, not by message; without a TrackBar the list is empty.
    auto* slider = qobject_cast<TrackBar*>(Widget());
    return slider ? slider->tics() : std::vector<int>{};
}

LRESULT CSliderCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    auto* slider = qobject_cast<TrackBar*>(Widget());
    if (!slider) return CWnd::DefWindowProc(message, wParam, lParam);
    switch (message) {
        case TBM_GETPOS: return slider->value();
        case TBM_SETPOS: slider->setValue(ToInt(lParam)); return 0;  // QSlider clamps into its range
        case TBM_SETTIC: return slider->addTic(ToInt(lParam)) ? TRUE : FALSE;
        case TBM_CLEARTICS: slider->clearTics(); return 0;
        case TBM_SETRANGEMIN: slider->setMinimum(ToInt(lParam)); return 0;
        case TBM_SETRANGEMAX: slider->setMaximum(ToInt(lParam)); return 0;
        case TBM_GETRANGEMIN: return slider->minimum();
        case TBM_GETRANGEMAX: return slider->maximum();
        default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
