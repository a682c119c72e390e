#pragma once
// Menu templates: a menu bar of popups and their items, read from the embedded resource text,
// and the Qt menu bar built from one.

#include <optional>
#include <string>
#include <vector>

class CWnd;
class QMenuBar;
class QWidget;

struct MenuItemTemplate {
    std::string text;  // UTF-8; a tab separates the text from the key it names
    std::string name;  // the command's symbolic name
    unsigned id = 0;   // the command
    bool separator = false;
    bool popup = false;
    std::vector<MenuItemTemplate> items;  // a popup's items
};

struct MenuTemplate {
    std::string name;
    unsigned id = 0;
    std::vector<MenuItemTemplate> items;
};

// Reads the text form of a menu:
//   NAME ID MENU
//   BEGIN
//       POPUP "text"
//       BEGIN
//           MENUITEM "text", NAME ID      or      MENUITEM SEPARATOR      or a nested POPUP
//       END
//   END
// Strings take \" \\ \t and \n; // starts a comment. On a fault, *error names the line.
std::optional<MenuTemplate> ParseMenuTemplate(const std::string& text, std::string* error = nullptr);

// Menu `id` from the embedded resources.
std::optional<MenuTemplate> LoadMenuTemplate(unsigned id);

// The menu bar of `menu`, in `parent`. Each item's action carries its command id as data and,
// when chosen, posts WM_COMMAND with that id to `target`, so the command runs once the menu
// has closed. The key named after a tab is only shown: it makes no shortcut of its own.
QMenuBar* CreateMenuBar(const MenuTemplate& menu, CWnd* target, QWidget* parent);
