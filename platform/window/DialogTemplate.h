#pragma once
// Window templates: a dialog's size, font and controls in dialog units, read from the
// embedded resource text, and the conversion of dialog units into pixels of the dialog font.

#include <QFont>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

enum class ControlKind { AutoCheckBox, PushButton, DefPushButton, GroupBox, Text, TrackBar, Icon };

// Style flags of a template line (dialog and control flags share one set of names).
enum TemplateStyle : unsigned {
    kStyleChild = 1u << 0,
    kStylePopup = 1u << 1,
    kStyleCaption = 1u << 2,
    kStyleSysMenu = 1u << 3,
    kStyleModalFrame = 1u << 4,
    kStylePushLike = 1u << 5,
    kStyleMultiLine = 1u << 6,
    kStyleTabStop = 1u << 7,
    kStyleGroup = 1u << 8,
    kStyleLeft = 1u << 9,
    kStyleCenter = 1u << 10,
    kStyleRight = 1u << 11,
    kStyleTop = 1u << 12,
    kStyleVCenter = 1u << 13,
    kStyleBottom = 1u << 14,
    kStyleHorz = 1u << 15,
    kStyleTicksBottom = 1u << 16,
    kStyleAutoTicks = 1u << 17,
};

struct ControlTemplate {
    ControlKind kind = ControlKind::Text;
    std::string text;  // UTF-8; for an icon, the icon's resource id
    std::string name;  // the id's symbolic name, IDC_STATIC for controls never addressed
    int id = -1;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    unsigned style = 0;
};

struct DialogTemplate {
    std::string name;
    unsigned id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    unsigned style = 0;
    std::string caption;
    int pointSize = 8;
    std::string face;
    std::vector<ControlTemplate> controls;  // template order, which is the tab order
};

// Reads the text form of a template:
//   NAME ID DIALOG x, y, cx, cy
//   STYLE flag | flag ...          CAPTION "text"          FONT points, "face"
//   BEGIN
//   KIND "text", NAME ID, x, y, cx, cy[, flag | flag ...]     (one line per control)
//   END
// KIND is AUTOCHECKBOX, PUSHBUTTON, DEFPUSHBUTTON, GROUPBOX, LTEXT, CTEXT, RTEXT, TRACKBAR
// or ICON. Strings take \" \\ \t and \n; // starts a comment. On a fault, *error names the line.
std::optional<DialogTemplate> ParseDialogTemplate(const std::string& text, std::string* error = nullptr);

// Template `id` from the embedded resources.
std::optional<DialogTemplate> LoadDialogTemplate(unsigned id);

// The font a template asks for. The shell dialog font of the original platform does not
// exist here; DejaVu Sans takes its place at the same size (any sans-serif font if missing).
QFont DialogFont(const DialogTemplate& dialog);

// Pixels per 4 horizontal and per 8 vertical dialog units: the average width of the 52
// letters A..Z a..z, rounded, and the font's height.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);

// number * numerator / denominator, rounded half away from zero; -1 for a zero denominator.
int MulDiv(int number, int numerator, int denominator);

// Each of x, y, cx, cy converted on its own.
QRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits units);
