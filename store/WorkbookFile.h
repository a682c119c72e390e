#pragma once
// The one way the programs make an .xlsx: libxlsxwriter writes it into a temporary folder of its
// own, under the C locale's numbers, and the bytes of the closed workbook are handed back.

#include <xlsxwriter.h>

#include <functional>
#include <string>

// `fill` adds the sheets and their cells, false when a cell could not be written. With
// `constantMemory` rows go to disk as they are written (a large table: each row once, in order).
// The workbook's bytes, or empty with *error saying why.
std::string WorkbookBytes(bool constantMemory, const std::function<bool(lxw_workbook*)>& fill, std::string* error);
