// Line and field rules of the device list files.
#pragma once

#include "project/DeviceLists.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace devlist {

// The data lines of a list file: the header line and empty lines are
// skipped; lines end with CR, LF or both.
std::vector<std::string_view> DataLines(std::string_view text);

// The fields of one line: split at ';' outside double quotes, trimmed of
// blanks and tabs; a quoted field loses its opening quote and its last
// character, and doubled quotes become one.
std::vector<std::string> Fields(std::string_view line);

// Leading hexadecimal figures without prefix ("0x100" reads as 0); wraps at 32 bits.
uint32_t Hex(std::string_view field);
// Signed decimal number; empty or malformed reads as 0.
int32_t Dec(std::string_view field);

// Sector list syntax: items "SIZE", "SIZE[COUNT]", "SIZE,OFFSET" and
// "SIZE[COUNT],OFFSET", each ended by ';'. add returns false to stop.
void ParseSectors(std::string_view list, const std::function<bool(FlashSector)>& add);

}  // namespace devlist
