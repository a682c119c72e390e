#pragma once
// The results protocol as text: a pure function of the study record and the date.
// UTF-8 here; it becomes Windows-1251 bytes where the file is written.

#include "record/StudyRecord.h"

#include <ctime>
#include <string>

// The whole protocol: 32 lines, a tab after every value, line feeds only, ending with the
// line feed of the last table line.
std::string ProtocolText(const StudyRecord& record, const std::string& date);

// Today's local date as "2011.05.17"; empty when the local time cannot be had.
std::string ProtocolDate();

// The local date of the moment `when`, the same way.
std::string ProtocolDateAt(std::time_t when);
