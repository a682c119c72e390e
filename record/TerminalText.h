#pragma once
// Outside text (a file's name, a participant's code, a server's words) made safe to print on a
// terminal: control characters, and the Unicode ones that break lines or turn text around, are
// written out as escapes, so that none of them can move the cursor, retitle the window or make a
// line read otherwise than it is.

#include <cstddef>
#include <string>

// C0 controls (tab and line feed too), DEL, C1 controls, U+2028, U+2029, and the bidirectional
// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069).
bool IsControlCharacter(char32_t c);

// The code point of UTF-8 `text` at *at, moving *at past it; false (and *at one byte on) for a
// byte that does not start a well-formed character.
bool NextCodePoint(const std::string& text, size_t* at, char32_t* c);

// `text` with each control character written as \t, \n, \r or \uXXXX, and each byte that is not
// UTF-8 as \xHH; everything else as it stands.
std::string EscapeControls(const std::string& text);
