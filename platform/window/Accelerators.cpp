/*
 * Turns the text of an accelerator table into ACCEL entries and those into Qt key sequences, and
 * separately keeps keypad digits from acting in chosen windows. LoadAccelerators fetches the text
 * for ParseAcceleratorTable, which splits lines with Words and reads entries with ParseEntry and
 * KeyOf; one bad line rejects the whole table. KeySequenceOf maps an entry to Qt.
 * BlockKeypadDigits works on its own, through one application-wide event filter and a property on
 * the window.
 */
#include "platform/window/Accelerators.h"

#include "platform/window/Resources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <charconv>
#include <map>
#include <sstream>

namespace {

const std::map<std::string, uint16_t>& KeyNames() {
    static const std::map<std::string, uint16_t> names = [] {
        std::map<std::string, uint16_t> map = {
            {"VK_BACK", VK_BACK},   {"VK_TAB", VK_TAB},       {"VK_RETURN", VK_RETURN}, {"VK_ESCAPE", VK_ESCAPE},
            {"VK_SPACE", VK_SPACE}, {"VK_PRIOR", VK_PRIOR},   {"VK_NEXT", VK_NEXT},     {"VK_END", VK_END},
            {"VK_HOME", VK_HOME},   {"VK_LEFT", VK_LEFT},     {"VK_UP", VK_UP},         {"VK_RIGHT", VK_RIGHT},
            {"VK_DOWN", VK_DOWN},   {"VK_INSERT", VK_INSERT}, {"VK_DELETE", VK_DELETE},
        };
        for (uint16_t n = 0; n < 12; ++n) map["VK_F" + std::to_string(n + 1)] = static_cast<uint16_t>(VK_F1 + n);
        return map;
    }();
    return names;
}

// The words of a line; a quoted word keeps its quotes so a key "C" is told from a name.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find("//")));
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A quoted key must be one digit or capital letter, whose character code is also its virtual key:
// "C" gives 67. An unquoted C is looked up among the VK_ names and not found.
std::optional<uint16_t> KeyOf(const std::string& word) {
    if (word.size() == 3 && word.front() == '"' && word.back() == '"') {
        const char c = word[1];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return static_cast<uint16_t>(c);
        return std::nullopt;
    }
    const auto found = KeyNames().find(word);
    if (found == KeyNames().end()) return std::nullopt;
    return found->second;
}

// NAME, the second word, is not looked at. On false, *entry may be partly filled, so the caller
// must drop it. The line "C" COPY 100 CONTROL gives key 67, cmd 100 and fVirt 0x01 | 0x08 = 0x09.
bool ParseEntry(const std::vector<std::string>& words, ACCEL* entry) {
    if (words.size() < 3) return false;
    const std::optional<uint16_t> key = KeyOf(words[0]);
    unsigned command = 0;
    const std::string& number = words[2];
    const auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), command);
    // The number must fill the whole word and fit the 16 bits of cmd: 12x stops at the x, -1 does
    // not parse as unsigned, 65536 is too large.
    if (!key || status != std::errc() || end != number.data() + number.size() || command > 0xFFFF) return false;
    entry->key = *key;
    entry->cmd = static_cast<uint16_t>(command);
    entry->fVirt = FVIRTKEY;
    static const std::map<std::string, uint8_t> flags = {
        {"VIRTKEY", FVIRTKEY}, {"NOINVERT", FNOINVERT}, {"SHIFT", FSHIFT}, {"CONTROL", FCONTROL}, {"ALT", FALT}};
    for (size_t i = 3; i < words.size(); ++i) {
        const auto flag = flags.find(words[i]);
        if (flag == flags.end()) return false;
        entry->fVirt = static_cast<uint8_t>(entry->fVirt | flag->second);
    }
    return true;
}

// Swallows keypad digits, and the shortcut look-up before them, in the marked windows.
class KeypadDigitFilter : public QObject {
public:
    using QObject::QObject;
    static constexpr const char* kProperty = "sonivexBlocksKeypadDigits";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // This test must come first: the cast to QKeyEvent below holds only for these three types.
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // The mark is read from the top-level window, so a focused child is covered too, while a
        // separate dialog needs its own mark.
        if (!widget || !widget->window()->property(kProperty).toBool()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Top-row digits lack the keypad modifier and pass. So do keypad keys with Num Lock off,
        // which arrive as Key_End and the like.
        if (!(key->modifiers() & Qt::KeypadModifier) || key->key() < Qt::Key_0 || key->key() > Qt::Key_9) return false;
        // An accepted override tells Qt the focus widget takes the key itself: no shortcut runs.
        event->accept();
        return true;
    }
};

}  // namespace

// Runs in three stages: the ACCELERATORS line sets header, entries follow, and END sets end, after
// which only blank or comment lines are accepted. END right after the header gives an empty table,
// which is not a failure.
std::optional<std::vector<ACCEL>> ParseAcceleratorTable(const std::string& text, std::string* error) {
    std::vector<ACCEL> table;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool header = false;
    bool end = false;
    while (std::getline(lines, line)) {
        ++number;
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        bool ok = true;
        if (!header) {
            ok = header = words.size() == 2 && words[0] == "ACCELERATORS";
        } else if (end) {
            ok = false;
        } else if (words.size() == 1 && words[0] == "END") {
            end = true;
        } else {
            ACCEL entry;
            ok = ParseEntry(words, &entry);
            if (ok) table.push_back(entry);
        }
        if (!ok) {
            if (error)
                *error = "line " + std::to_string(number) + ": expected " +
                         (header ? "KEY NAME COMMAND flags" : "ACCELERATORS ID");
            return std::nullopt;
        }
    }
    if (!end) {
        if (error) *error = "missing END";
        return std::nullopt;
    }
    return table;
}

// Gives nullopt both when there is no text and when it does not parse; the parser's message is not
// passed on.
std::optional<std::vector<ACCEL>> LoadAccelerators(unsigned id) {
    const std::optional<std::string> text = LoadResourceText("accelerators", id);
    if (!text) return std::nullopt;
    return ParseAcceleratorTable(*text);
}

QKeySequence KeySequenceOf(const ACCEL& entry) {
    static const std::map<uint16_t, Qt::Key> keys = {
        {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},       {VK_RETURN, Qt::Key_Return},
        {VK_ESCAPE, Qt::Key_Escape},  {VK_SPACE, Qt::Key_Space},   {VK_PRIOR, Qt::Key_PageUp},
        {VK_NEXT, Qt::Key_PageDown},  {VK_END, Qt::Key_End},       {VK_HOME, Qt::Key_Home},
        {VK_LEFT, Qt::Key_Left},      {VK_UP, Qt::Key_Up},         {VK_RIGHT, Qt::Key_Right},
        {VK_DOWN, Qt::Key_Down},      {VK_INSERT, Qt::Key_Insert}, {VK_DELETE, Qt::Key_Delete},
    };
    Qt::Key key;
    if ((entry.key >= '0' && entry.key <= '9') || (entry.key >= 'A' && entry.key <= 'Z')) {
        key = static_cast<Qt::Key>(entry.key);  // Qt names these keys by their character
    } else if (entry.key >= VK_F1 && entry.key < VK_F1 + 12) {
        // Qt numbers its function keys in a row: 0x74 is 4 past VK_F1 and becomes Key_F5.
        key = static_cast<Qt::Key>(Qt::Key_F1 + (entry.key - VK_F1));
    } else if (const auto found = keys.find(entry.key); found != keys.end()) {
        key = found->second;
    } else {
        return {};
    }
    Qt::KeyboardModifiers modifiers;
    if (entry.fVirt & FSHIFT) modifiers |= Qt::ShiftModifier;
    if (entry.fVirt & FCONTROL) modifiers |= Qt::ControlModifier;
    if (entry.fVirt & FALT) modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, key));
}

void BlockKeypadDigits(QWidget* window) {
    // One filter serves all marked windows. The application owns it, and the QPointer turns null
    // when it is destroyed, so a later call makes a new one.
    static QPointer<KeypadDigitFilter> filter;
    if (!filter) {
        filter = new KeypadDigitFilter(qApp);
        qApp->installEventFilter(filter);
    }
    window->setProperty(KeypadDigitFilter::kProperty, true);
}
