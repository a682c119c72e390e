#pragma once
// The application title that captions every message box given no caption of its own.

#include <string>

void SetAppTitle(const std::string& utf8);
std::string AppTitle();  // "Sonivex" until set
