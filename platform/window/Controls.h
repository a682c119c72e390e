#pragma once
// The form's controls: buttons (push buttons, push-like check boxes, group boxes), static
// texts and trackbars. Their state lives in the widget, so every handle to a control (the
// form's own and a bound member) sees the same state.

#include "platform/window/Wnd.h"

#include <vector>

class CButton : public CWnd {
public:
    void SetCheck(int state);  // BM_SETCHECK
    int GetCheck() const;      // BM_GETCHECK

protected:
    // BM_SETCHECK (wParam BST_CHECKED or BST_UNCHECKED) sets the pressed state of a
    // push-like check box; a plain push button ignores it. BM_GETCHECK returns it.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CStatic : public CWnd {};

class CSliderCtrl : public CWnd {
public:
    // TBM_SETRANGEMIN, then TBM_SETRANGEMAX.
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    int GetRangeMin() const;    // TBM_GETRANGEMIN
    int GetRangeMax() const;    // TBM_GETRANGEMAX
    int GetPos() const;         // TBM_GETPOS
    void SetPos(int position);  // TBM_SETPOS, clamped into the range
    BOOL SetTic(int position);  // TBM_SETTIC
    // The tick marks set, ascending (the end marks are drawn besides them).
    std::vector<int> GetTics() const;

protected:
    // TBM_GETPOS; TBM_SETPOS (lParam position, clamped into the range); TBM_SETTIC (lParam
    // position; FALSE outside the range); TBM_CLEARTICS; TBM_SETRANGEMIN / TBM_SETRANGEMAX
    // (lParam); TBM_GETRANGEMIN / TBM_GETRANGEMAX.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
