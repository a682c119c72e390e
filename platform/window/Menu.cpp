/*
 * Turns the text form of a menu into a tree of items and the tree into a Qt menu bar.
 * LoadMenuTemplate fetches the text, has ParseMenuTemplate read it line by line, and translates
 * the result; CreateMenuBar then walks the tree. A chosen item posts its command to the target
 * window.
 */
#include "platform/window/Menu.h"

#include "platform/window/Resources.h"
#include "platform/window/Wnd.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <sstream>

namespace {

void TranslateItems(const std::string& context, std::vector<MenuItemTemplate>& items) {
    for (MenuItemTemplate& item : items) {
        item.text = TranslatedText(context, item.text);
        // Separators and popups pass through here as well; the recursion ends at items that have
        // no children.
        TranslateItems(context, item.items);
    }
}

// One line of a menu's body: an item, a popup that opens a nested block, or the block's end.
bool ParseLine(const std::vector<ResourceToken>& t, std::vector<std::vector<MenuItemTemplate>*>& open,
               bool* expectBegin, std::string* fault) {
    // The line must have at least one token; ParseMenuTemplate skips blank ones before calling.
    const std::string& word = t[0].text;
    // Set after the header and after each POPUP, whose block is already on the stack by then;
    // BEGIN itself only clears the flag.
    if (*expectBegin) {
        *expectBegin = false;
        if (word == "BEGIN" && t.size() == 1) return true;
        *fault = "expected BEGIN";
        return false;
    }
    if (open.empty()) {
        *fault = "text after the last END";
        return false;
    }
    if (word == "END" && t.size() == 1) {
        open.pop_back();
        return true;
    }
    MenuItemTemplate item;
    int id = 0;
    if (word == "POPUP" && t.size() == 2 && t[1].quoted) {
        item.popup = true;
        item.text = t[1].text;
        open.back()->push_back(std::move(item));
        // The pointer is taken after the popup is in its parent's vector. It stays valid because
        // nothing is added to that parent until the nested block's END pops it, so the parent
        // cannot reallocate meanwhile.
        open.push_back(&open.back()->back().items);
        *expectBegin = true;
        return true;
    }
    // SEPARATOR must stand unquoted; a quoted one is item text and, with only two tokens, a fault.
    if (word == "MENUITEM" && t.size() == 2 && t[1].text == "SEPARATOR" && !t[1].quoted) {
        item.separator = true;
    } else if (word == "MENUITEM" && t.size() == 4 && t[1].quoted && !t[2].quoted && ResourceTokenToInt(t[3], &id) &&
               id > 0 && id <= 0xFFFF) {
        // An example is MENUITEM "Open", CMD_OPEN 100, which yields four tokens, as the comma
        // makes none. The id must be from 1 to 0xFFFF, since it travels in the low word of
        // WM_COMMAND's wParam.
        item.text = t[1].text;
        item.name = t[2].text;
        item.id = static_cast<unsigned>(id);
    } else {
        *fault = "expected MENUITEM \"text\", NAME ID or MENUITEM SEPARATOR or POPUP \"text\" or END";
        return false;
    }
    open.back()->push_back(std::move(item));
    return true;
}

// A command item in a menu or the bar: it posts its command to `target` when chosen.
void AddCommand(QWidget* menu, const MenuItemTemplate& item, CWnd* target) {
    // Qt shows the part after the tab in the shortcut column and binds no key to it.
    QAction* action = menu->addAction(QString::fromStdString(item.text));
    action->setData(item.id);
    const UINT id = item.id;
    // The target may be destroyed before the menu bar is, so the action holds a QPointer and does
    // nothing once it is null.
    const QPointer<CWnd> window = target;
    QObject::connect(action, &QAction::triggered, action, [window, id] {
        if (window) PostMessage(window.data(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
}

void AddItems(QMenu* menu, const std::vector<MenuItemTemplate>& items, CWnd* target) {
    for (const MenuItemTemplate& item : items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.popup) {
            AddItems(menu->addMenu(QString::fromStdString(item.text)), item.items, target);
        } else {
            AddCommand(menu, item, target);
        }
    }
}

}  // namespace

std::optional<MenuTemplate> ParseMenuTemplate(const std::string& text, std::string* error) {
    MenuTemplate menu;
    // Points into `menu`, which therefore must not be moved or copied while blocks are open.
    std::vector<std::vector<MenuItemTemplate>*> open;  // the blocks not yet ended, innermost last
    bool header = false;
    bool expectBegin = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::string fault;
    while (std::getline(lines, line)) {
        ++number;
        std::vector<ResourceToken> t;
        bool ok = TokenizeResourceLine(line, &t, &fault);
        // Blank and comment lines are skipped but still counted, so error numbers match the text.
        if (ok && t.empty()) continue;
        if (ok && !header) {
            int id = 0;
            ok = t.size() == 3 && t[2].text == "MENU" && ResourceTokenToInt(t[1], &id) && id >= 0;
            if (ok) {
                menu.name = t[0].text;
                menu.id = static_cast<unsigned>(id);
                header = true;
                expectBegin = true;
                open.push_back(&menu.items);
            } else {
                fault = "expected NAME ID MENU";
            }
        } else if (ok) {
            ok = ParseLine(t, open, &expectBegin, &fault);
        }
        if (!ok) {
            if (error) *error = "line " + std::to_string(number) + ": " + fault;
            return std::nullopt;
        }
    }
    // Catches text that ends early: no header at all, a header or POPUP without its BEGIN, or a
    // block without its END.
    if (!header || expectBegin || !open.empty()) {
        if (error) *error = "missing BEGIN or END";
        return std::nullopt;
    }
    return menu;
}

std::optional<MenuTemplate> LoadMenuTemplate(unsigned id) {
    const std::optional<std::string> text = LoadResourceText("menu", id);
    if (!text) return std::nullopt;
    std::optional<MenuTemplate> menu = ParseMenuTemplate(*text);
    // The menu's own name serves as the translation context for its items at every depth.
    if (menu) TranslateItems(menu->name, menu->items);
    return menu;
}

QMenuBar* CreateMenuBar(const MenuTemplate& menu, CWnd* target, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    for (const MenuItemTemplate& item : menu.items) {
        if (item.popup) {
            AddItems(bar->addMenu(QString::fromStdString(item.text)), item.items, target);
        } else if (!item.separator) {
            AddCommand(bar, item, target);
        }
    }
    return bar;
}
