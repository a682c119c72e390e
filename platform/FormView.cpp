/*
 * Turns a dialog template into a form of Qt widgets, each paired with a CWnd object, and passes
 * button clicks to the view as WM_COMMAND. Create comes first: it measures the form, builds the
 * controls and gives the form to a parent frame. OnInitialUpdate then runs UpdateData, whose
 * exchange reaches an override of DoDataExchange, where DDX_Control can bind members.
 */
#include "platform/FormView.h"

#include "platform/DialogControls.h"
#include "platform/FrameWnd.h"

#include <QAbstractButton>
#include <QWidget>

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.Widget() == nullptr) control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

CFormView::CFormView(UINT templateId) : m_nIDTemplate(templateId) {}

// The controls' objects go before the form's widget, which takes the control widgets along.
CFormView::~CFormView() { m_controls.clear(); }

BOOL CFormView::Create(CWnd* parentFrame) {
    const std::optional<DialogTemplate> dialog = LoadDialogTemplate(m_nIDTemplate);
    // A view that already has its widget is refused as well, before anything is built.
    if (!dialog || Widget()) return FALSE;
    auto* form = new QWidget(parentFrame ? parentFrame->Widget() : nullptr);
    form->setObjectName(QString::fromStdString(dialog->name));
    form->setFont(DialogFont(*dialog));
    // The units come from the form's font, so setFont must run first; the form's size and its
    // controls both use them.
    m_baseUnits = BaseUnitsOf(form->font());
    m_totalSize = DialogUnitsToPixels(0, 0, dialog->cx, dialog->cy, m_baseUnits).size();
    form->resize(m_totalSize);
    AttachWidget(form, parentFrame, 0, true);

    const std::vector<QWidget*> widgets = CreateDialogControls(*dialog, form, m_baseUnits);
    // Widget i is paired with template entry i, so CreateDialogControls must return the widgets in
    // template order.
    for (size_t i = 0; i < widgets.size(); ++i) {
        m_controls.push_back(std::unique_ptr<CWnd>(CreateControlWindow(dialog->controls[i], widgets[i])));
    }
    if (auto* frame = dynamic_cast<CFrameWnd*>(parentFrame)) frame->SetViewWidget(form);
    return TRUE;
}

// The control's own object; a button click becomes the button's command to this view, after
// a push-like check box has toggled itself.
CWnd* CFormView::CreateControlWindow(const ControlTemplate& control, QWidget* widget) {
    CWnd* window = nullptr;
    switch (control.kind) {
        case ControlKind::AutoCheckBox:
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::GroupBox: window = new CButton; break;
        case ControlKind::TrackBar: window = new CSliderCtrl; break;
        case ControlKind::Text:
        case ControlKind::Icon: window = new CStatic; break;
    }
    window->AttachWidget(widget, this, control.id, true);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const UINT id = static_cast<UINT>(control.id);
        // With the view as context, the connection ends when the view is destroyed, so the
        // captured pointer to it is not used afterwards.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id, window] {
            SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(window->GetSafeHwnd()));
        });
    }
    return window;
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
    // m_totalSize is an invalid QSize until Create sets it, so the form must be built first.
    if (CFrameWnd* frame = GetParentFrame()) frame->ResizeClientTo(m_totalSize, shrinkOnly != FALSE);
}
