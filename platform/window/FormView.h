#pragma once
// A view whose face is a dialog template: its controls are built from the template inside the
// frame, and its data exchange binds controls to members.

#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/Wnd.h"

#include <QFont>
#include <QSize>

class CDocument;
class CFrameWnd;

// The id of a frame's view window.
constexpr int AFX_IDW_PANE_FIRST = 0xE900;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// The font a form is built with and the dialog units it is laid out in.
struct FormScale {
    QFont font;
    DialogBaseUnits units;
};
// The template's font and units, or smaller ones at which the form fits `room` (a screen's free
// area less the frame's title, borders and menu) with every text fitting as at the template's.
FormScale FittingFormScale(const DialogTemplate& dialog, QSize room);

// Makes `control` a handle to the child `id` of the dialog, once; later exchanges keep it.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CFormView : public CWnd {
public:
    explicit CFormView(UINT templateId);
    // Leaves its document's list of views.
    ~CFormView() override;

    // Builds the form from its template inside `parentFrame` (a frame's client area). FALSE if
    // the template is missing or broken.
    BOOL Create(CWnd* parentFrame);
    // Base: UpdateData(FALSE), which runs DoDataExchange once.
    virtual void OnInitialUpdate();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    CFrameWnd* GetParentFrame() const;
    // Sizes the frame's client area to the form: shrinkOnly leaves a dimension that is already
    // smaller as it is.
    void ResizeParentToFit(BOOL shrinkOnly = TRUE);
    // Every button and static text with an id shows its template text again.
    void RestoreTemplateTexts();

    // The document the view shows (CDocument::AddView sets it), or null.
    CDocument* GetDocument() const { return m_pDocument; }

    // A command goes to the view's own OnCommand, then to its document's OnCmdMsg.
    BOOL OnCmdMsg(UINT id) override;

    // The form's size in pixels, from the template.
    QSize GetTotalSize() const { return m_totalSize; }
    DialogBaseUnits GetBaseUnits() const { return m_baseUnits; }

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

private:
    friend class CDocument;  // keeps m_pDocument

    UINT m_nIDTemplate;
    QSize m_totalSize;
    DialogBaseUnits m_baseUnits;
    CDocument* m_pDocument = nullptr;
};
