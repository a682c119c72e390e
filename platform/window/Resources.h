#pragma once
// The program's resources (window templates, menus, accelerator tables, the string table, the
// icon) are files embedded in the executable, one per resource, under a name made of the kind
// and the numeric id.

#include <optional>
#include <string>
#include <vector>

class QIcon;

// The text of resource `id` of `kind` ("dialog", "menu", "accelerators"), or nothing.
std::optional<std::string> LoadResourceText(const char* kind, unsigned id);

// String `id` of the string table (UTF-8), or nothing.
std::optional<std::string> LoadResourceString(unsigned id);

// `text` (UTF-8) in the program's language: the installed translation of `context` (a
// template's name), or the text as written.
std::string TranslatedText(const std::string& context, const std::string& text);

// Icon `id` with every size it has; a null icon when there is none.
QIcon LoadIcon(unsigned id);

// One word or quoted string of a resource text line. Commas and bars only separate words;
// strings take \" \\ \t and \n; // starts a comment.
struct ResourceToken {
    std::string text;
    bool quoted = false;
};
bool TokenizeResourceLine(const std::string& line, std::vector<ResourceToken>* tokens, std::string* fault);
// A whole unquoted number.
bool ResourceTokenToInt(const ResourceToken& token, int* value);
