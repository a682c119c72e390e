/*
 * Builds a dialog's window from its template, runs it and destroys it, all within DoModal. Enter,
 * Esc and button clicks arrive as WM_COMMAND; OnCommand passes IDOK and IDCANCEL to OnOK and
 * OnCancel, whose base versions call EndDialog to close the window with a result. An override that
 * does not call EndDialog leaves the dialog open.
 */
#include "platform/window/Dialog.h"

#include "platform/window/DialogControls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/FrameWnd.h"
#include "platform/window/ModalDialog.h"
#include "platform/window/WinApp.h"

#include <QDialog>
#include <QPointer>

namespace {

Qt::WindowFlags FlagsOf(const DialogTemplate& dialog) {
    // CustomizeWindowHint turns off Qt's default title-bar hints, so the caption and close box are
    // requested only if the template's style has them.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dialog.style & kStyleCaption) flags |= Qt::WindowTitleHint;
    if (dialog.style & kStyleSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

// Esc and the close box reach the dialog's object as the IDCANCEL command, Enter through the
// default button as IDOK; the object decides when the dialog ends.
class TemplateDialog : public QDialog {
public:
    TemplateDialog(CWnd* owner, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_owner(owner) {}

    void accept() override { Command(IDOK); }
    void reject() override { Command(IDCANCEL); }

private:
    void Command(int id) {
        if (m_owner) m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), BN_CLICKED), 0);
    }

    QPointer<CWnd> m_owner;
};

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    const std::optional<DialogTemplate> dialog = LoadDialogTemplate(m_nIDTemplate);
    // Also -1 when this object already has a widget, so an open dialog cannot be started twice.
    if (!dialog || Widget()) return -1;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    QWidget* parent = owner && owner->Widget() ? owner->Widget()->window() : nullptr;

    auto* window = new TemplateDialog(this, parent, FlagsOf(*dialog));
    window->setObjectName(QString::fromStdString(dialog->name));
    window->setWindowTitle(QString::fromStdString(dialog->caption));
    // The font must be set before the base units are taken: they are measured from it and scale
    // the window and its controls.
    window->setFont(DialogFont(*dialog));
    const DialogBaseUnits units = BaseUnitsOf(window->font());
    window->setFixedSize(DialogUnitsToPixels(0, 0, dialog->cx, dialog->cy, units).size());
    AttachWidget(window, owner, 0, true);
    CreateControlWindows(*dialog, CreateDialogControls(*dialog, window, units));

    OnInitDialog();
    const int result = RunModal(*window);
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result) {
    // Uses done(), not accept() or reject(): those are overridden to send the command again, which
    // would lead back here without end.
    if (auto* window = qobject_cast<QDialog*>(Widget())) window->done(result);
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(UINT id) {
    if (id == static_cast<UINT>(IDOK)) {
        OnOK();
        return TRUE;
    }
    if (id == static_cast<UINT>(IDCANCEL)) {
        OnCancel();
        return TRUE;
    }
    return CWnd::OnCommand(id);
}
