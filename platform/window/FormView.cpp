#include "platform/window/FormView.h"

#include "platform/window/DialogControls.h"
#include "platform/window/Document.h"
#include "platform/window/FrameWnd.h"

#include <QWidget>

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.Widget() == nullptr) control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

CFormView::CFormView(UINT templateId) : m_nIDTemplate(templateId) {}

CFormView::~CFormView() {
    if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CFormView::Create(CWnd* parentFrame) {
    const std::optional<DialogTemplate> dialog = LoadDialogTemplate(m_nIDTemplate);
    if (!dialog || Widget() || (parentFrame && !parentFrame->Widget())) return FALSE;
    auto* form = new QWidget(parentFrame ? parentFrame->Widget() : nullptr);
    form->setObjectName(QString::fromStdString(dialog->name));
    form->setFont(DialogFont(*dialog));
    m_baseUnits = BaseUnitsOf(form->font());
    m_totalSize = DialogUnitsToPixels(0, 0, dialog->cx, dialog->cy, m_baseUnits).size();
    form->resize(m_totalSize);
    AttachWidget(form, parentFrame, AFX_IDW_PANE_FIRST, true);

    CreateControlWindows(*dialog, CreateDialogControls(*dialog, form, m_baseUnits));
    if (auto* frame = dynamic_cast<CFrameWnd*>(parentFrame)) frame->SetViewWidget(form);
    return TRUE;
}

BOOL CFormView::OnCmdMsg(UINT id) {
    if (OnCommand(id)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id) ? TRUE : FALSE;
}

void CFormView::OnInitialUpdate() { UpdateData(FALSE); }

BOOL CFormView::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CFormView::DoDataExchange(CDataExchange*) {}

CFrameWnd* CFormView::GetParentFrame() const {
    for (CWnd* window = GetParent(); window; window = window->GetParent()) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(window)) return frame;
    }
    return nullptr;
}

void CFormView::ResizeParentToFit(BOOL shrinkOnly) {
    if (CFrameWnd* frame = GetParentFrame()) frame->ResizeClientTo(m_totalSize, shrinkOnly != FALSE);
}

void CFormView::RestoreTemplateTexts() {
    const std::optional<DialogTemplate> dialog = LoadDialogTemplate(m_nIDTemplate);
    if (!dialog) return;
    for (const ControlTemplate& control : dialog->controls) {
        if (control.id < 0 || control.kind == ControlKind::TrackBar || control.kind == ControlKind::Icon) continue;
        if (CWnd* child = GetDlgItem(control.id)) child->SetWindowText(control.text);
    }
}
