// A board-file memory entry of kind "nand-flash": a NAND controller with its
// 32 MB small-page chip (see NandController), keys:
//   "timeScale"                    divides every busy time (default 1, the datasheet's; see TimeScale.h)
//   "manufacturerId", "deviceId"   override the chip's ID bytes (number or "0x..." text)
// The array (data, then spare areas) lives in the entry's store.
#pragma once

#include "devices/BusDeviceFactory.h"
#include "devices/NandConfig.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>

namespace ventrix::sim::devices {

// Returns nothing and an error text naming the key when the entry is unusable.
std::optional<NandConfig> parseNandEntry(const nlohmann::json& entry, std::string& error);

std::unique_ptr<BusDevice> createNandController(const nlohmann::json& entry, const BusDeviceContext& context,
                                                std::string& error);

}  // namespace ventrix::sim::devices
