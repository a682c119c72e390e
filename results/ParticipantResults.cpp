#include "results/ParticipantResults.h"

const char* AnswerName(CellAnswer answer) {
    switch (answer) {
        case CellAnswer::Matched: return "matched";
        case CellAnswer::Refused: return "refused";
        case CellAnswer::Excluded: return "excluded";
        case CellAnswer::Untested: break;
    }
    return "untested";
}
