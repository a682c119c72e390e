/*
 * Decodes UTF-8 one character at a time and rewrites what a terminal would act on. EscapeControls
 * walks the text with NextCodePoint, which moves on by at least one byte whatever it meets, so the
 * walk ends. IsControlCharacter then decides whether a decoded character is copied or escaped.
 */
#include "record/TerminalText.h"

#include <cstdio>

bool IsControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Needs *at inside the text, and leaves *c alone on failure. In D0 94 the lead announces 2 bytes
// and carries 0x10; appending the low six bits of the next, 0x14, gives U+0414.
bool NextCodePoint(const std::string& text, size_t* at, char32_t* c) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*at);
    int length = 0;
    char32_t value = 0, lowest = 0;
    if (lead < 0x80) {
        *c = lead;
        ++*at;
        return true;
    }
    if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F, lowest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F, lowest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07, lowest = 0x10000;
    // A continuation byte or a lead from F8 up leaves length at 0 and fails; the size check keeps
    // the loop inside the text.
    bool ok = length > 0 && *at + static_cast<size_t>(length) <= text.size();
    for (int k = 1; ok && k < length; ++k) {
        const unsigned char next = byte(*at + static_cast<size_t>(k));
        ok = (next & 0xC0) == 0x80;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    ok = ok && value >= lowest && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    if (!ok) {
        // Skipping just one byte lets a good character right after a broken one still be found.
        ++*at;
        return false;
    }
    *c = value;
    *at += static_cast<size_t>(length);
    return true;
}

std::string EscapeControls(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    char escape[16];
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        char32_t c = 0;
        if (!NextCodePoint(text, &at, &c)) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[start]));
            shown += escape;
        } else if (!IsControlCharacter(c)) {
            shown.append(text, start, at - start);
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else {
            // The highest control character is U+2069, so four digits are enough.
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            shown += escape;
        }
    }
    return shown;
}
