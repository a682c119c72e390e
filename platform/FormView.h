#pragma once
// A view whose face is a dialog template: its controls are built from the template inside the
// frame, and its data exchange binds controls to members.

#include "platform/Controls.h"
#include "platform/DialogTemplate.h"
#include "platform/Wnd.h"

#include <QSize>

#include <memory>
#include <vector>

class CFrameWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Makes `control` a handle to the child `id` of the dialog, once; later exchanges keep it.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CFormView : public CWnd {
public:
    explicit CFormView(UINT templateId);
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

    UINT GetTemplateId() const { return m_nIDTemplate; }
    // The form's size in pixels, from the template.
    QSize GetTotalSize() const { return m_totalSize; }
    DialogBaseUnits GetBaseUnits() const { return m_baseUnits; }

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

private:
    CWnd* CreateControlWindow(const ControlTemplate& control, QWidget* widget);

    UINT m_nIDTemplate;
    QSize m_totalSize;
    DialogBaseUnits m_baseUnits;
    std::vector<std::unique_ptr<CWnd>> m_controls;
};
