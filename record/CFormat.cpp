/*
 * Formats in two passes, measuring and then writing, under a "C" locale that is created once and
 * kept.
 */
#include "record/CFormat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace {

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

std::string CFormat(const char* format, ...) {
    // uselocale switches this thread only, so a Qt-set process locale stays untouched.
    locale_t previous = uselocale(CLocale());
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so the writing pass needs one of its own.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A formatting error gives a negative length and so an empty string.
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    uselocale(previous);
    return text;
}
