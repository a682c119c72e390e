/*
 * Keeps two-way tables between the session's codes and their stored words. Each function that
 * writes a word has a partner that reads it, and the two must change together: a word changed on
 * the writing side alone would read back as the partner's fallback without any error.
 */
#include "store/StoredWords.h"

#include "record/StudyRecord.h"

const char* StateText(SessionState state) {
    switch (state) {
        case SessionState::Finished: return "finished";
        case SessionState::Abandoned: return "abandoned";
        case SessionState::Imported: return "imported";
        // Open shares the return below with any value outside the enum. Without a default label, a
        // compiler can warn when a new state has no word.
        case SessionState::Open: break;
    }
    return "open";
}

SessionState StateOf(const QString& text) {
    // The comparison is exact and case-sensitive, so "Finished" would read as Open.
    if (text == "finished") return SessionState::Finished;
    if (text == "abandoned") return SessionState::Abandoned;
    if (text == "imported") return SessionState::Imported;
    return SessionState::Open;
}

const char* CellStatusText(int status) {
    switch (status) {
        case CELL_MATCHED: return "matched";
        case CELL_REFUSED: return "refused";
        case CELL_EXCLUDED: return "excluded";
        // An unlisted number is not preserved: it is written as "untested" and reads back as
        // CELL_UNTESTED.
        default: return "untested";
    }
}

int CellStatusOf(const QString& text) {
    if (text == "matched") return CELL_MATCHED;
    if (text == "refused") return CELL_REFUSED;
    if (text == "excluded") return CELL_EXCLUDED;
    return CELL_UNTESTED;
}

const char* DirectionText(SweepDirection direction) {
    return direction == SweepDirection::Falling ? "falling" : "rising";
}

SweepDirection DirectionOf(const QString& text) {
    return text == "falling" ? SweepDirection::Falling : SweepDirection::Rising;
}

const char* SweepEndText(SweepEnd end) { return end == SweepEnd::ByTimeout ? "timeout" : "key"; }

SweepEnd SweepEndOf(const QString& text) { return text == "timeout" ? SweepEnd::ByTimeout : SweepEnd::ByKey; }
