/*
 * Puts answers and dates into their printed form; IsoDay only swaps full stops for hyphens, so an
 * empty day stays empty.
 */
#include "results/ParticipantResults.h"

#include <algorithm>

const char* AnswerName(CellAnswer answer) {
    switch (answer) {
        case CellAnswer::Matched: return "matched";
        case CellAnswer::Refused: return "refused";
        case CellAnswer::Excluded: return "excluded";
        case CellAnswer::Untested: break;
    }
    return "untested";
}

std::string IsoDay(std::string day) {
    std::replace(day.begin(), day.end(), '.', '-');
    return day;
}
