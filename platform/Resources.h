#pragma once
// The program's resources (window templates, accelerator tables) are text files embedded in
// the executable, one per resource, under a name made of the kind and the numeric id.

#include <optional>
#include <string>

// The text of resource `id` of `kind` ("dialog", "accelerators"), or nothing.
std::optional<std::string> LoadResourceText(const char* kind, unsigned id);
