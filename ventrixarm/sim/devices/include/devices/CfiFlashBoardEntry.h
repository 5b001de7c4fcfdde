// The flash keys of a board-file memory entry of kind "cfi-flash":
//   "chip"            name of a part description (see cfiFlashPreset), required
//   "chips"           1, or 2 side by side on a bus twice the chip's width (default 1)
//   "width"           8 or 16: the data width each chip is wired with (default the
//                     part's widest; 8 on an x8/x16 part is its byte mode)
//   "timeScale"       divides every busy time (default 1, the datasheet's; see TimeScale.h)
//   "manufacturerId", "deviceId"   override the part's IDs (number or "0x..." text)
#pragma once

#include "devices/CfiFlashConfig.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace ventrix::sim::devices {

struct CfiFlashBankSpec {
    CfiFlashConfig chip;
    unsigned chips = 1;
    double timeScale = 1;
};

// Returns nothing and an error text naming the key when the entry is unusable.
std::optional<CfiFlashBankSpec> parseCfiFlashEntry(const nlohmann::json& entry, std::string& error);

}  // namespace ventrix::sim::devices
