// The main window's status bar: four parts, each remembering its last text.
#pragma once

#include <string>
#include <string_view>

inline constexpr int STATUS_PART_COUNT = 4;

// Sends the text to the status bar unless the part already shows it.
void STATUS_SetText(std::string_view text, int part);
std::string STATUS_GetText(int part);
