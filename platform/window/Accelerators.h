#pragma once
// Accelerator tables: keys with exact modifiers that become commands before any control sees
// them.

#include "platform/window/WinTypes.h"

#include <QKeySequence>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FNOINVERT = 0x02;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

struct ACCEL {
    uint8_t fVirt = FVIRTKEY;  // FSHIFT, FCONTROL, FALT: exactly these modifiers, no others
    uint16_t key = 0;          // a virtual key: VK_... or the code of a top-row digit or letter
    uint16_t cmd = 0;
};

constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_F1 = 0x70;  // F1..F12 follow on

// Reads the text form of a table:
//   ACCELERATORS ID
//   KEY NAME COMMAND [VIRTKEY] [SHIFT] [CONTROL] [ALT] [NOINVERT]     (one line per entry)
//   END
// KEY is a VK_ name or a quoted top-row character ("1", "C"); NAME is the command's
// symbolic name (for the reader); // starts a comment. On a fault, *error names the line.
std::optional<std::vector<ACCEL>> ParseAcceleratorTable(const std::string& text, std::string* error = nullptr);

// Table `id` from the embedded resources.
std::optional<std::vector<ACCEL>> LoadAccelerators(unsigned id);

// The Qt key combination of an entry; empty for a key Qt cannot name.
QKeySequence KeySequenceOf(const ACCEL& entry);

class QWidget;

// Keypad digits do nothing in `window` (a top-level window): Qt would otherwise match a
// keypad digit to a shortcut of the top-row digit.
void BlockKeypadDigits(QWidget* window);
