#include "store/ParticipantCode.h"

#include "record/TerminalText.h"

std::string ParticipantCodeProblem(const std::string& code) {
    if (code.empty()) return "is empty";
    int characters = 0;
    for (size_t at = 0; at < code.size();) {
        char32_t c = 0;
        if (!NextCodePoint(code, &at, &c)) return "is not UTF-8 text";
        if (IsControlCharacter(c)) return "holds a tab, a line break or another control character";
        // Counted on to the end of a huge one would be slow for nothing: it is refused here.
        if (++characters > kParticipantCodeMaxLength) return "is longer than 64 characters";
    }
    return {};
}
