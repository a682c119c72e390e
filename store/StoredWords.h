#pragma once
// The words for a session's state, a cell's status and a sweep's direction and end: the same in
// the store's rows and in the companion files. A word that is none of them reads as open,
// untested, rising or key.

#include "store/SessionEvents.h"

#include <QString>

const char* StateText(SessionState state);  // open, finished, abandoned, imported
SessionState StateOf(const QString& text);

const char* CellStatusText(int status);  // matched, refused, excluded, untested: the record's CELL_ values
int CellStatusOf(const QString& text);

const char* DirectionText(SweepDirection direction);  // rising, falling
SweepDirection DirectionOf(const QString& text);

const char* SweepEndText(SweepEnd end);  // key, timeout
SweepEnd SweepEndOf(const QString& text);
