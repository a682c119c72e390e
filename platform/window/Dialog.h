#pragma once
// A modal dialog built from its template: caption, font, size and controls in dialog units.

#include "platform/window/Wnd.h"

class CDialog : public CWnd {
public:
    // `parent` owns the dialog while it is open; null: the main window.
    CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Shows the dialog and returns when it has ended: the result EndDialog was given (IDOK
    // from the OK button or Enter, IDCANCEL from Esc or the close box), or -1 if the template
    // is missing or broken. The window goes when it returns.
    virtual int DoModal();
    // Ends the modal dialog with `result`.
    void EndDialog(int result);

    // Called once the controls exist, before the dialog shows. Base: TRUE.
    virtual BOOL OnInitDialog();

protected:
    // Base: EndDialog(IDOK) and EndDialog(IDCANCEL).
    virtual void OnOK();
    virtual void OnCancel();
    // IDOK runs OnOK, IDCANCEL OnCancel.
    BOOL OnCommand(UINT id) override;

private:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};
