/*
 * Creates widgets from a dialog template and ties them to window objects. CreateDialogControls
 * makes and places a widget per control; CWnd::CreateControlWindows then wraps them in CButton,
 * CSliderCtrl or CStatic objects and turns button clicks into WM_COMMAND. The two steps match
 * widgets to controls by index alone, so the vector must keep the template's order.
 */
#include "platform/window/DialogControls.h"

#include "platform/window/ControlWidgets.h"
#include "platform/window/Controls.h"
#include "platform/window/Resources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>

namespace {

QWidget* CreateButton(const ControlTemplate& control, QWidget* parent) {
    auto* button = new WrappingButton(parent);
    button->setText(QString::fromStdString(control.text));
    button->setTextAlignment(ControlAlignment(control));
    button->setCheckable(control.kind == ControlKind::AutoCheckBox);
    button->setDefault(control.kind == ControlKind::DefPushButton);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // the focused button instead of the template's default one.
    button->setAutoDefault(false);
    return button;
}

QWidget* CreateGroupBox(const ControlTemplate& control, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromStdString(control.text), parent);
    // Only the horizontal part matters for a group box title.
    group->setAlignment(ControlAlignment(control) & Qt::AlignHorizontal_Mask);
    // A frame drawn behind the controls it surrounds: it takes no clicks and lies below them.
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    return group;
}

QWidget* CreateText(const ControlTemplate& control, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain: "<SHIFT>" in the key help is text, not markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(control.text));
    label->setAlignment(ControlAlignment(control));
    label->setWordWrap(true);
    return label;
}

// The icon the control names (its text is the icon's id), else the application's.
QWidget* CreateIcon(const ControlTemplate& control, QWidget* parent, QSize size) {
    auto* label = new QLabel(parent);
    QIcon icon;
    int id = 0;
    // A text that is not a number, a negative id and an icon that does not load all leave icon
    // null, which leads to the window icon.
    if (ResourceTokenToInt({control.text, false}, &id) && id >= 0) icon = LoadIcon(static_cast<unsigned>(id));
    if (icon.isNull()) icon = QApplication::windowIcon();
    label->setPixmap(icon.pixmap(size));
    return label;
}

QWidget* CreateControl(const ControlTemplate& control, QWidget* parent, QSize size) {
    // A new ControlKind needs a case here and in CreateControlWindows: the resulting pointers are
    // used without a null test.
    switch (control.kind) {
        case ControlKind::AutoCheckBox:
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: return CreateButton(control, parent);
        case ControlKind::GroupBox: return CreateGroupBox(control, parent);
        case ControlKind::Text: return CreateText(control, parent);
        case ControlKind::TrackBar: return new TrackBar(parent);
        case ControlKind::Icon: return CreateIcon(control, parent, size);
    }
    return nullptr;
}

}  // namespace

// Starts from defaults by kind, then lets style bits override them; where several horizontal tests
// match, the last one wins. Vertical styles are ignored for Text, which stays at the top. A Text
// control with kStyleRight gives AlignRight | AlignTop; a push button with no alignment style is
// centred both ways.
Qt::Alignment ControlAlignment(const ControlTemplate& control) {
    const unsigned s = control.style;
    Qt::Alignment horizontal = Qt::AlignHCenter;
    Qt::Alignment vertical = Qt::AlignVCenter;
    if (control.kind == ControlKind::Text) {
        horizontal = Qt::AlignLeft;
        vertical = Qt::AlignTop;
    } else if (control.kind == ControlKind::GroupBox) {
        horizontal = Qt::AlignLeft;
    }
    if (s & kStyleLeft) horizontal = Qt::AlignLeft;
    if (s & kStyleCenter) horizontal = Qt::AlignHCenter;
    if (s & kStyleRight) horizontal = Qt::AlignRight;
    if (control.kind != ControlKind::Text) {
        if (s & kStyleTop) vertical = Qt::AlignTop;
        if (s & kStyleVCenter) vertical = Qt::AlignVCenter;
        if (s & kStyleBottom) vertical = Qt::AlignBottom;
    }
    return horizontal | vertical;
}

std::vector<QWidget*> CreateDialogControls(const DialogTemplate& dialog, QWidget* parent, DialogBaseUnits units) {
    std::vector<QWidget*> widgets;
    QWidget* previousStop = nullptr;
    for (const ControlTemplate& control : dialog.controls) {
        const QRect geometry = DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, units);
        QWidget* widget = CreateControl(control, parent, geometry.size());
        widget->setObjectName(QString::fromStdString(control.name));
        widget->setGeometry(geometry);
        // Puts the box below the siblings made so far; later ones are stacked above it anyway.
        if (control.kind == ControlKind::GroupBox) widget->lower();
        // Links the tab stops into a chain: stops A, C and D with a plain B between them give A to
        // C, then C to D. Controls without the style take no focus, by click or by Tab.
        if (control.style & kStyleTabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (previousStop) QWidget::setTabOrder(previousStop, widget);
            previousStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        widgets.push_back(widget);
    }
    return widgets;
}

void CWnd::CreateControlWindows(const DialogTemplate& dialog, const std::vector<QWidget*>& widgets) {
    for (size_t i = 0; i < widgets.size() && i < dialog.controls.size(); ++i) {
        const ControlTemplate& control = dialog.controls[i];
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
        // m_controls owns the object; the raw pointer used below, also by the click handler,
        // relies on it staying there.
        m_controls.push_back(std::unique_ptr<CWnd>(window));
        window->AttachWidget(widgets[i], this, control.id, true);
        // QPushButton toggles a checkable button on release, before clicked().
        if (auto* button = qobject_cast<QAbstractButton*>(widgets[i])) {
            const UINT id = static_cast<UINT>(control.id);
            // A handler of this command that sends BM_GETCHECK therefore gets the new state. With
            // this as the context object, Qt drops the connection when this window object is
            // destroyed.
            QObject::connect(button, &QAbstractButton::clicked, this, [this, id, window] {
                SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(window->GetSafeHwnd()));
            });
        }
    }
}
