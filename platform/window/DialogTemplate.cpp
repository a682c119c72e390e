/*
 * Parses the line-based text of a dialog resource into a DialogTemplate and supplies the font and
 * pixel arithmetic for laying it out. ParseDialogTemplate splits each line into tokens and moves
 * through header, options and controls; its helpers write straight into the result and put the
 * reason for a refusal into a shared fault string. LoadDialogTemplate adds resource lookup and
 * translation. For layout, DialogFont picks the font, BaseUnitsOf measures it, and
 * DialogUnitsToPixels scales with those units through MulDiv.
 */
#include "platform/window/DialogTemplate.h"

#include "platform/window/Resources.h"

#include <QFontMetrics>

#include <cstdint>
#include <map>
#include <sstream>

namespace {

using Token = ResourceToken;

bool Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* fault) {
    return TokenizeResourceLine(line, tokens, fault);
}

bool ToInt(const Token& token, int* value) { return ResourceTokenToInt(token, value); }

// Built on the first call and returned by reference, so ToStyle's find() and end() come from the
// same map and can be compared.
const std::map<std::string, unsigned>& StyleNames() {
    static const std::map<std::string, unsigned> names = {
        {"CHILD", kStyleChild},
        {"POPUP", kStylePopup},
        {"CAPTION", kStyleCaption},
        {"SYSMENU", kStyleSysMenu},
        {"MODALFRAME", kStyleModalFrame},
        {"PUSHLIKE", kStylePushLike},
        {"MULTILINE", kStyleMultiLine},
        {"TABSTOP", kStyleTabStop},
        {"GROUP", kStyleGroup},
        {"LEFT", kStyleLeft},
        {"CENTER", kStyleCenter},
        {"RIGHT", kStyleRight},
        {"TOP", kStyleTop},
        {"VCENTER", kStyleVCenter},
        {"BOTTOM", kStyleBottom},
        {"HORZ", kStyleHorz},
        {"TICKSBOTTOM", kStyleTicksBottom},
        {"AUTOTICKS", kStyleAutoTicks},
    };
    return names;
}

// Adds the flags named from token `from` onwards to *style without clearing it, so bits set
// earlier stay. With no tokens left it succeeds and changes nothing.
bool ToStyle(const std::vector<Token>& tokens, size_t from, unsigned* style, std::string* fault) {
    for (size_t i = from; i < tokens.size(); ++i) {
        const auto found = StyleNames().find(tokens[i].text);
        // A quoted word is refused even if it spells a flag: TABSTOP is a style, "TABSTOP" in
        // quotes is not.
        if (tokens[i].quoted || found == StyleNames().end()) {
            *fault = "unknown style " + tokens[i].text;
            return false;
        }
        *style |= found->second;
    }
    return true;
}

// The kind of a control line; a static's keyword also gives its alignment.
bool ToKind(const std::string& word, ControlKind* kind, unsigned* style) {
    static const std::map<std::string, std::pair<ControlKind, unsigned>> kinds = {
        {"AUTOCHECKBOX", {ControlKind::AutoCheckBox, 0}},
        {"PUSHBUTTON", {ControlKind::PushButton, 0}},
        {"DEFPUSHBUTTON", {ControlKind::DefPushButton, 0}},
        {"GROUPBOX", {ControlKind::GroupBox, 0}},
        {"LTEXT", {ControlKind::Text, kStyleLeft}},
        {"CTEXT", {ControlKind::Text, kStyleCenter}},
        {"RTEXT", {ControlKind::Text, kStyleRight}},
        {"TRACKBAR", {ControlKind::TrackBar, 0}},
        {"ICON", {ControlKind::Icon, 0}},
    };
    const auto found = kinds.find(word);
    // An unknown word leaves both outputs untouched. A known one overwrites *style, so this has to
    // run before ToStyle adds flags.
    if (found == kinds.end()) return false;
    *kind = found->second.first;
    *style = found->second.second;
    return true;
}

bool ParseHeader(const std::vector<Token>& t, DialogTemplate* dialog, std::string* fault) {
    int id = 0;
    // The size test comes first and guards the indexing. ABOUT 100 DIALOG 0, 0, 186, 95 gives the
    // seven tokens: name, id, keyword and four numbers. A negative id is refused because it is
    // stored unsigned below. The numbers go directly into *dialog, so a refused header can leave
    // it partly filled; the caller then discards it.
    if (t.size() != 7 || t[2].text != "DIALOG" || !ToInt(t[1], &id) || id < 0 || !ToInt(t[3], &dialog->x) ||
        !ToInt(t[4], &dialog->y) || !ToInt(t[5], &dialog->cx) || !ToInt(t[6], &dialog->cy)) {
        *fault = "expected NAME ID DIALOG x, y, cx, cy";
        return false;
    }
    dialog->name = t[0].text;
    dialog->id = static_cast<unsigned>(id);
    return true;
}

bool ParseControl(const std::vector<Token>& t, ControlTemplate* control, std::string* fault) {
    // Eight tokens are the minimum, and styles start at index 8: PUSHBUTTON "OK", IDOK 1, 10, 20,
    // 50, 14, TABSTOP has nine. Unlike a dialog's id, a control's id may be negative.
    if (t.size() < 8 || !ToKind(t[0].text, &control->kind, &control->style) || !t[1].quoted || t[2].quoted ||
        !ToInt(t[3], &control->id) || !ToInt(t[4], &control->x) || !ToInt(t[5], &control->y) ||
        !ToInt(t[6], &control->cx) || !ToInt(t[7], &control->cy)) {
        *fault = "expected KIND \"text\", NAME ID, x, y, cx, cy, styles";
        return false;
    }
    control->text = t[1].text;
    control->name = t[2].text;
    // Joins the alignment that ToKind stored: CTEXT with VCENTER ends as kStyleCenter |
    // kStyleVCenter.
    return ToStyle(t, 8, &control->style, fault);
}

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(const std::string& text, std::string* error) {
    // The part reached so far decides which words are accepted. Option lines may come in any order
    // or be absent, but a word used outside its part is a fault.
    enum class Part { Header, Options, Controls, Done } part = Part::Header;
    DialogTemplate dialog;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::string fault;
    while (std::getline(lines, line)) {
        ++number;
        std::vector<Token> t;
        bool ok = Tokenize(line, &t, &fault);
        // Lines without tokens are skipped after being counted, so the number in a fault still
        // matches the text.
        if (ok && t.empty()) continue;
        if (ok) {
            const std::string& word = t[0].text;
            if (part == Part::Header) {
                ok = ParseHeader(t, &dialog, &fault);
                part = Part::Options;
            } else if (part == Part::Options && word == "STYLE") {
                // Repeated STYLE lines add up, while a later CAPTION or FONT replaces the earlier
                // one.
                ok = ToStyle(t, 1, &dialog.style, &fault);
            } else if (part == Part::Options && word == "CAPTION") {
                ok = t.size() == 2 && t[1].quoted;
                if (ok)
                    dialog.caption = t[1].text;
                else
                    fault = "expected CAPTION \"text\"";
            } else if (part == Part::Options && word == "FONT") {
                ok = t.size() == 3 && ToInt(t[1], &dialog.pointSize) && t[2].quoted;
                if (ok)
                    dialog.face = t[2].text;
                else
                    fault = "expected FONT points, \"face\"";
            } else if (part == Part::Options && word == "BEGIN") {
                part = Part::Controls;
            } else if (part == Part::Controls && word == "END") {
                part = Part::Done;
            } else if (part == Part::Controls) {
                ControlTemplate control;
                ok = ParseControl(t, &control, &fault);
                if (ok) dialog.controls.push_back(std::move(control));
            } else {
                // Reached by an unknown word between header and BEGIN, and by any line with tokens
                // after END.
                ok = false;
                fault = "unexpected " + word;
            }
        }
        // Faults from the tokenizer and from each part meet here, and the half-filled dialog is
        // dropped.
        if (!ok) {
            if (error) *error = "line " + std::to_string(number) + ": " + fault;
            return std::nullopt;
        }
    }
    // Empty text ends here too, since the header was not reached.
    if (part != Part::Done) {
        if (error) *error = "missing BEGIN or END";
        return std::nullopt;
    }
    return dialog;
}

std::optional<DialogTemplate> LoadDialogTemplate(unsigned id) {
    const std::optional<std::string> text = LoadResourceText("dialog", id);
    if (!text) return std::nullopt;
    // No error string is passed, so a malformed template looks the same to the caller as an absent
    // one.
    std::optional<DialogTemplate> dialog = ParseDialogTemplate(*text);
    // The texts as the program's language has them; the template's own stay its source.
    if (dialog) {
        dialog->caption = TranslatedText(dialog->name, dialog->caption);
        for (ControlTemplate& control : dialog->controls) {
            // An icon's text is a resource id, and translating it could break the lookup.
            if (control.kind != ControlKind::Icon) control.text = TranslatedText(dialog->name, control.text);
        }
    }
    return dialog;
}

QFont DialogFont(const DialogTemplate& dialog) {
    const bool shellFont = dialog.face.empty() || dialog.face == "MS Shell Dlg" || dialog.face == "MS Shell Dlg 2";
    QFont font(shellFont ? QStringLiteral("DejaVu Sans") : QString::fromStdString(dialog.face));
    font.setStyleHint(QFont::SansSerif);
    // Qt does not accept a point size of zero or less, so FONT 0 falls back to 8.
    font.setPointSize(dialog.pointSize > 0 ? dialog.pointSize : 8);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // width / 26 is twice the average letter width, so adding 1 and halving rounds it. A width of
    // 338 gives 13, then 14 / 2 = 7; a width of 330 gives 12, then 13 / 2 = 6.
    return {(width / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The product of two ints fits in 64 bits, so it cannot overflow here.
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const int64_t half = (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    // Works on magnitudes and puts the sign back afterwards, because adding half to a negative
    // product would round the wrong way. For -7 * 6 / 4: 42 + 2 = 44, 44 / 4 = 11, result -11.
    const int64_t magnitude = ((product < 0 ? -product : product) + half) /
                              (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// With units {7, 15}, the rectangle 10, 20, 50, 14 becomes 18, 38, 88, 26. Since sizes are rounded
// apart from positions, its right edge is 18 + 88 = 106, while x = 60 converts to 105.
QRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits units) {
    return QRect(MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(cx, units.cx, 4), MulDiv(cy, units.cy, 8));
}
