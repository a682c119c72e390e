// The embedded templates and accelerator table hold exactly the program's layout and keys.

#include "platform/window/Accelerators.h"
#include "platform/window/DialogTemplate.h"
#include "tests/platform_window/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

namespace {

// One control as the template should hold it. Position and size are in dialog units, not pixels,
// and an `id` of -1 marks controls that the program does not address by number.
struct ExpectedControl {
    ControlKind kind;
    int id;
    const char* name;
    const char* text;
    int x, y, cx, cy;
    unsigned style;
};

// Shared by the form's four check boxes, which look like push buttons but stay down while checked.
// Two of them add centring flags on top.
constexpr unsigned kPushLikeStop = kStylePushLike | kStyleMultiLine | kStyleTabStop;

// The order of the rows counts, because ExpectControls() compares by index and this is the tab
// order. It does not follow the layout: the save button is second, although it sits at the bottom
// at y = 284.
const ExpectedControl kForm[] = {
    {ControlKind::AutoCheckBox, 1004, "IDC_SOUND_CHECK", "1 - Проверка звука", 7, 36, 63, 39, kPushLikeStop},
    {ControlKind::PushButton, 57604, "ID_FILE_SAVE_AS", "7 - Сохранить протокол результатов испытаний", 7, 284, 370, 19,
     kStyleMultiLine | kStyleTabStop},
    {ControlKind::GroupBox, -1, "IDC_STATIC", "Тестирование качества акустической системы", 77, 7, 300, 95,
     kStyleCenter},
    {ControlKind::Text, 1003, "IDC_RANGE_STATUS", "Статус теста акустической системы", 118, 87, 208, 10,
     kStyleCenter | kStyleGroup},
    {ControlKind::Text, -1, "IDC_STATIC",
     "Сначала Вы ничего не услышите или услышите легкие \"завывания\" ундертонов плохой акустической системы. Но в "
     "течение минуты Вы должны будете услышать звук гармонического сигнала. Как только услышите его - тут же нажмите "
     "повторно на эту кнопку:",
     83, 18, 286, 35, kStyleCenter | kStyleGroup},
    {ControlKind::AutoCheckBox, 1005, "IDC_RANGE_START", "2 - Старт", 83, 55, 286, 28, kPushLikeStop},
    {ControlKind::GroupBox, -1, "IDC_STATIC", "Основная часть исследования", 7, 108, 370, 173, kStyleCenter},
    {ControlKind::AutoCheckBox, 1006, "IDC_PLAY_PIP", "3 - Воспроизвести гаусс-гармонику", 13, 123, 71, 33,
     kPushLikeStop | kStyleCenter | kStyleVCenter},
    {ControlKind::AutoCheckBox, 1007, "IDC_PITCH_MATCH", "4 - Подобрать высоту обычной гармоники", 89, 123, 71, 33,
     kPushLikeStop | kStyleVCenter},
    {ControlKind::TrackBar, 1011, "IDC_NOTE_SLIDER", "", 13, 182, 357, 17,
     kStyleHorz | kStyleTicksBottom | kStyleTabStop},
    {ControlKind::TrackBar, 1012, "IDC_CENT_SLIDER", "", 13, 211, 357, 17,
     kStyleHorz | kStyleTicksBottom | kStyleTabStop},
    {ControlKind::Text, 1014, "IDC_TRIAL_STATUS", "Статус тестирования гаусс-гармоник", 13, 233, 356, 41,
     kStyleCenter | kStyleGroup},
    {ControlKind::PushButton, 1015, "IDC_ANSWER_MATCH", "5 - Подобранная частота совпадает с частотой гаусс-гармоники",
     180, 123, 95, 33, kStyleMultiLine | kStyleCenter | kStyleTabStop},
    {ControlKind::PushButton, 1016, "IDC_ANSWER_CANNOT", "6 - Не могу подобрать нужную частоту", 280, 123, 89, 33,
     kStyleMultiLine | kStyleCenter | kStyleTabStop},
    {ControlKind::Text, -1, "IDC_STATIC", "Ноты", 141, 169, 100, 8, kStyleCenter | kStyleGroup},
    {ControlKind::Text, -1, "IDC_STATIC", "Центы", 141, 199, 100, 8, kStyleCenter | kStyleGroup},
};

// The count is asserted first, and a mismatch returns from this helper before the loop can read
// past either list. The other checks carry on after a failure, so one run shows all differences of
// a control.
void ExpectControls(const DialogTemplate& dialog, const ExpectedControl* expected, size_t count) {
    ASSERT_EQ(dialog.controls.size(), count);
    for (size_t i = 0; i < count; ++i) {
        // Counts from 1, so a failure in row 0 of the table is reported as "control 1".
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const ControlTemplate& c = dialog.controls[i];
        const ExpectedControl& e = expected[i];
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.text, e.text);
        // Packing the four numbers into a QRect compares them in one step and prints them together
        // on failure.
        EXPECT_EQ(QRect(c.x, c.y, c.cx, c.cy), QRect(e.x, e.y, e.cx, e.cy));
        EXPECT_EQ(c.style, e.style);
    }
}

TEST(FormTemplate, HoldsTheSixteenControlsInTabOrder) {
    const std::optional<DialogTemplate> form = LoadDialogTemplate(101);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->name, "IDD_SONIVEX_FORM");
    EXPECT_EQ(QRect(form->x, form->y, form->cx, form->cy), QRect(0, 0, 384, 310));
    // The style is compared for equality, not tested for one bit, so an added caption or border
    // flag would fail.
    EXPECT_EQ(form->style, kStyleChild);  // no caption, no border
    EXPECT_EQ(form->caption, "");
    EXPECT_EQ(form->pointSize, 8);
    // The face stays as written in the template; DialogFont() is what replaces it with an
    // installed font.
    EXPECT_EQ(form->face, "MS Shell Dlg");
    ExpectControls(*form, kForm, std::size(kForm));
}

TEST(AboutTemplate, HoldsIconTwoLinesAndOk) {
    // The icon's text is the number of its resource as a string, not a caption. OK has the number
    // 1, while the icon and the two lines have -1.
    const ExpectedControl about[] = {
        {ControlKind::Icon, -1, "IDC_STATIC", "128", 11, 17, 20, 20, 0},
        {ControlKind::Text, -1, "IDC_STATIC", "Sonivex Version 1.0", 40, 10, 119, 8, kStyleLeft},
        {ControlKind::Text, -1, "IDC_STATIC", "Copyright (C) 2025", 40, 25, 119, 8, kStyleLeft},
        {ControlKind::DefPushButton, 1, "IDOK", "OK", 178, 7, 50, 16, kStyleGroup | kStyleTabStop},
    };
    const std::optional<DialogTemplate> box = LoadDialogTemplate(100);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->name, "IDD_ABOUTBOX");
    EXPECT_EQ(QRect(box->x, box->y, box->cx, box->cy), QRect(0, 0, 235, 55));
    EXPECT_EQ(box->style, kStyleModalFrame | kStylePopup | kStyleCaption | kStyleSysMenu);
    EXPECT_EQ(box->caption, "About Sonivex");
    EXPECT_EQ(box->face, "MS Shell Dlg");
    ExpectControls(*box, about, std::size(about));
}

// A missing number gives an empty optional, not a template without controls, so callers can tell
// the two apart.
TEST(DialogTemplate, MissingTemplateIsNothing) { EXPECT_FALSE(LoadDialogTemplate(4242)); }

TEST(DialogTemplate, FaultsNameTheirLine) {
    // The faults are an unclosed string, an unknown style word, an unknown control kind, a
    // rectangle with three numbers where four are needed, and a text that stops before END. The
    // last has no line to name, so its message has no number.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"D 1 DIALOG 0, 0, 10, 10\nBEGIN\n  CTEXT \"a, 1, 2, 3, 4\nEND\n", "line 3: unterminated string"},
        {"D 1 DIALOG 0, 0, 10, 10\nBEGIN\n  CTEXT \"a\", X 1, 2, 3, 4, 5, SHINY\nEND\n", "line 3: unknown style SHINY"},
        {"D 1 DIALOG 0, 0, 10, 10\nBEGIN\n  SPINNER \"a\", X 1, 2, 3, 4, 5\nEND\n", "line 3: expected KIND"},
        {"D 1 DIALOG 0, 0, 10\n", "line 1: expected NAME ID DIALOG"},
        {"D 1 DIALOG 0, 0, 10, 10\nBEGIN\n", "missing BEGIN or END"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseDialogTemplate(c.text, &error)) << c.text;
        // Only the start of the message is fixed; the parser may add detail after it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(DialogTemplate, StringsTakeEscapesAndCommentsEndLines) {
    // A // outside quotes ends the line, so the comma in that comment is not taken for another
    // number of the rectangle. Inside quotes the same // is plain text. The doubled backslashes
    // leave the parser a backslash followed by a quote or an n, which it must turn into a quote
    // and a line break.
    const auto dialog = ParseDialogTemplate(
        "D 7 DIALOG 1, 2, 30, 40 // a comment, with commas\n"
        "CAPTION \"a \\\"b\\\" // not a comment\\nc\"\n"
        "BEGIN\nLTEXT \"x|y, z\", IDC_X 5, 1, 2, 3, 4\nEND\n");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, "a \"b\" // not a comment\nc");
    ASSERT_EQ(dialog->controls.size(), 1u);
    // A bar and a comma inside quotes belong to the text and must not split the control's fields.
    EXPECT_EQ(dialog->controls[0].text, "x|y, z");
}

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    // Halves move away from zero: 7 * 6 / 4 = 10.5 gives 11, and -1 * 6 / 4 = -1.5 gives -2, while
    // -0.25 gives 0. A zero denominator gives -1. In the last case 46341 * 46341 = 2147488281 no
    // longer fits in 32 signed bits, so the product needs a wider type before it is halved to
    // 1073744140.5 and rounded up.
    const struct {
        int number, numerator, denominator, result;
    } cases[] = {
        {7, 7, 4, 12},  {7, 6, 4, 11}, {1, 6, 4, 2},   {1, 2, 4, 1},  {1, 1, 4, 0}, {310, 13, 8, 504},
        {-1, 6, 4, -2}, {-1, 1, 4, 0}, {3, 5, -4, -4}, {5, 1, 0, -1}, {0, 9, 4, 0}, {46341, 46341, 2, 1073744141},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
    }
}

TEST(DialogUnits, EachEdgeIsConvertedOnItsOwn) {
    // The width is converted directly: 63 * 7 / 4 = 110.25 gives 110. Converting the right edge
    // and subtracting would give 111, since 70 * 7 / 4 = 122.5 rounds to 123 and the left edge is
    // 12. Vertically, 36 * 13 / 8 = 58.5 rounds up to 59.
    EXPECT_EQ(DialogUnitsToPixels(7, 36, 63, 39, {7, 13}), QRect(12, 59, 110, 63));
    // The whole form at units of 6 by 13: 384 * 6 / 4 is exactly 576, and 310 * 13 / 8 = 503.75
    // gives 504.
    EXPECT_EQ(DialogUnitsToPixels(0, 0, 384, 310, {6, 13}), QRect(0, 0, 576, 504));
}

TEST(DialogUnits, BaseUnitsAreTheRoundedLetterAverageAndTheFontHeight) {
    GuiApp();
    for (int points : {7, 8, 9, 12}) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(points);
        const QFontMetrics metrics(font);
        // Sums the widths of all 52 letters; adding 32 to an ASCII capital gives its small letter.
        int total = 0;
        for (char c = 'A'; c <= 'Z'; ++c)
            total += metrics.horizontalAdvance(QChar(c)) + metrics.horizontalAdvance(QChar(c + 32));
        const DialogBaseUnits units = BaseUnitsOf(font);
        // Multiplying by 52 avoids a division in the check. Rounding the average to a whole pixel
        // can shift it by half a pixel, which is 26 over 52 letters; the other 52 allow one pixel
        // per letter.
        EXPECT_LE(std::abs(units.cx * 52 - total), 26 + 52) << points;  // whole-string advance may differ by rounding
        EXPECT_EQ(units.cy, metrics.height()) << points;
    }
}

TEST(DialogFont, ShellFontBecomesDejaVuSansAtTheSameSize) {
    GuiApp();
    // Only the face and the size are filled in, as the font is expected to depend on nothing else
    // in the template.
    DialogTemplate dialog;
    dialog.face = "MS Shell Dlg";
    dialog.pointSize = 8;
    const QFont font = DialogFont(dialog);
    // The machine has it: the texts were fitted to its metrics.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
    // QFontInfo describes the font Qt actually matched, not the one requested, so a silent
    // substitute would show up here.
    EXPECT_EQ(QFontInfo(font).pointSize(), 8);
}

// The Part's table of keys, in order.
TEST(AcceleratorTable, HoldsTheThirtyTwoEntriesInOrder) {
    // Several keys may share a command: Ctrl+C and Ctrl+Ins both send 57634, Alt+Backspace and
    // Ctrl+Z both 57643. The digits 1 to 7 close the list and match the numbers that begin the
    // captions of the form's buttons.
    const struct {
        const char* keys;
        uint16_t cmd;
    } expected[] = {
        {"Esc", 32786},       {"Left", 32782},       {"Alt+Left", 32783},
        {"Ctrl+Left", 32784}, {"Shift+Left", 32785}, {"Right", 32776},
        {"Alt+Right", 32780}, {"Ctrl+Right", 32773}, {"Shift+Right", 32778},
        {"Space", 32771},     {"Shift+F1", 57669},   {"Ctrl+C", 57634},
        {"Ctrl+Ins", 57634},  {"Shift+Del", 57635},  {"Ctrl+X", 57635},
        {"Ctrl+V", 57637},    {"Shift+Ins", 57637},  {"Alt+Backspace", 57643},
        {"Ctrl+Z", 57643},    {"Ctrl+N", 57600},     {"Ctrl+O", 57601},
        {"Ctrl+S", 57603},    {"F1", 57670},         {"F6", 57680},
        {"Shift+F6", 57681},  {"1", 32772},          {"2", 32777},
        {"3", 32775},         {"4", 32779},          {"5", 32781},
        {"6", 32787},         {"7", 32788},
    };
    const std::optional<std::vector<ACCEL>> table = LoadAccelerators(128);
    ASSERT_TRUE(table);
    // Equal sizes are required before the loop, which indexes `expected` by the table's length.
    ASSERT_EQ(table->size(), std::size(expected));
    for (size_t i = 0; i < table->size(); ++i) {
        const ACCEL& entry = (*table)[i];
        // Portable text spells the keys the same way on each platform and in each language, so
        // plain strings can be compared.
        EXPECT_EQ(KeySequenceOf(entry).toString(QKeySequence::PortableText).toStdString(), expected[i].keys) << i;
        EXPECT_EQ(entry.cmd, expected[i].cmd) << i;
        // With this flag `key` holds a virtual key code and not a character, for the digits as
        // well.
        EXPECT_TRUE(entry.fVirt & FVIRTKEY) << i;
    }
    // The digits are the virtual keys of the top row.
    EXPECT_EQ((*table)[25].key, 0x31);
    // Entry 31 is the last of the 32, the key 7; the digits begin at entry 25 with 0x31.
    EXPECT_EQ((*table)[31].key, 0x37);
}

TEST(AcceleratorTable, FaultsAreRefused) {
    // Reused by all the calls, so each message compared below must have replaced the one before
    // it.
    std::string error;
    EXPECT_FALSE(ParseAcceleratorTable("ACCELERATORS 1\nVK_NOPE X 1\nEND\n", &error));
    EXPECT_EQ(error, "line 2: expected KEY NAME COMMAND flags");
    // An unknown flag word must fail the whole table, not be skipped. Only the refusal is checked
    // here, not its wording.
    EXPECT_FALSE(ParseAcceleratorTable("ACCELERATORS 1\n\"1\" X 1 HYPER\nEND\n", &error));
    // The entry itself is valid; what is missing is the closing END, and as with the other parsers
    // such a message names no line.
    EXPECT_FALSE(ParseAcceleratorTable("ACCELERATORS 1\n\"1\" X 1\n", &error));
    EXPECT_EQ(error, "missing END");
    EXPECT_FALSE(ParseAcceleratorTable("KEYS 1\nEND\n", &error));
    EXPECT_EQ(error, "line 1: expected ACCELERATORS ID");
}

}  // namespace
