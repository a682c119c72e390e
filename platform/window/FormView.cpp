#include "platform/window/FormView.h"

#include "platform/window/DialogControls.h"
#include "platform/window/Document.h"
#include "platform/window/FrameWnd.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

// Room the window manager's title bar and borders and the frame's menu take around the form, in
// the screen's logical pixels.
constexpr int kFrameWidth = 16, kFrameHeight = 64;
constexpr double kSmallestPointSize = 5.0;

// The mean character's width and the line's height of a font, in fractions of a pixel.
QSizeF TextMeasure(const QFont& font) {
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0,
            metrics.lineSpacing()};
}

}  // namespace

// The form's font and dialog units: the template's, or, on a screen too small for the form at
// that size (a 4K screen at 200 %, a laptop with large text), the largest smaller font at which
// the whole window fits the screen's free area. Its dialog units are the template font's, scaled
// by how much less room the smaller font's text takes, and rounded up: the layout stays in dialog
// units, every control keeps its place and proportions, and every text fits as it did.
FormScale FittingFormScale(const DialogTemplate& dialog, QSize room) {
    const QFont designed = DialogFont(dialog);
    const DialogBaseUnits designedUnits = BaseUnitsOf(designed);
    const auto fits = [&](DialogBaseUnits units) {
        const QSize needed = DialogUnitsToPixels(0, 0, dialog.cx, dialog.cy, units).size();
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    if (fits(designedUnits)) return {designed, designedUnits};
    const QSizeF designedText = TextMeasure(designed);
    QFont font = designed;
    for (double size = designed.pointSizeF() - 0.25; size >= kSmallestPointSize; size -= 0.25) {
        font.setPointSizeF(size);
        const QSizeF text = TextMeasure(font);
        const DialogBaseUnits units{
            static_cast<int>(std::ceil(text.width() * designedUnits.cx / designedText.width())),
            static_cast<int>(std::ceil(text.height() * designedUnits.cy / designedText.height()))};
        if (fits(units)) return {font, units};
    }
    return {designed, designedUnits};  // a screen this small clips the window, as before
}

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
    const QScreen* screen = parentFrame ? parentFrame->Widget()->screen() : QGuiApplication::primaryScreen();
    const FormScale scale =
        screen ? FittingFormScale(*dialog, screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight))
               : FormScale{DialogFont(*dialog), BaseUnitsOf(DialogFont(*dialog))};
    form->setFont(scale.font);
    m_baseUnits = scale.units;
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
