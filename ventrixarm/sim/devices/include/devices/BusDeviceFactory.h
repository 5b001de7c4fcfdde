// Builds the bus devices that board files describe as memory entries.
#pragma once

#include "devices/BusDevice.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace ventrix::sim::devices {

struct BusDeviceContext {
    Endian endian = Endian::Little;
    // Hands out the entry's store of `bytes` bytes (kept in the state folder when
    // the entry persists); a new store reads 0xFF. Empty when it cannot be had.
    std::function<std::span<uint8_t>(size_t bytes)> store;
};

// True for the memory entry kinds that createBusDevice builds.
bool isBusDeviceKind(const std::string& kind);

// Builds the device of one board-file memory entry; nullptr and an error text
// (naming the offending key) when the entry is unusable.
std::unique_ptr<BusDevice> createBusDevice(const nlohmann::json& entry, const BusDeviceContext& context,
                                           std::string& error);

}  // namespace ventrix::sim::devices
