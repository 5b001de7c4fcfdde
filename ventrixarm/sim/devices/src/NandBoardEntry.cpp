/*
 * Turns a NAND flash board-file entry into a NandConfig and builds a NandController from it and a
 * contents store sized to the NAND geometry. Keys that are absent keep the NandConfig defaults,
 * while any invalid value fills `error` and yields nothing.
 */
#include "devices/NandBoardEntry.h"

#include "JsonNumber.h"
#include "devices/NandController.h"

#include <tuple>

namespace ventrix::sim::devices {

std::optional<NandConfig> parseNandEntry(const nlohmann::json& entry, std::string& error)
{
    NandConfig config;
    // The IDs are widened to uint64_t for optionalJsonNumber and start at the config defaults, so
    // an absent key leaves its default in place.
    uint64_t manufacturer = config.manufacturerId, device = config.deviceId;
    for (auto [key, max, out] : {std::tuple{"manufacturerId", uint64_t{0xFF}, &manufacturer},
                                 std::tuple{"deviceId", uint64_t{0xFF}, &device}}) {
        // The 0xFF limit ensures the narrowing casts below lose no bits.
        if (!optionalJsonNumber(entry, key, max, *out)) {
            error = std::string("invalid \"") + key + "\" of the NAND flash";
            return std::nullopt;
        }
    }
    // Only a positive, finite factor is accepted, whether it comes as a JSON number or as decimal
    // text.
    if (!optionalJsonTimeScale(entry, "timeScale", config.timeScale)) {
        error = "invalid \"timeScale\" of the NAND flash";
        return std::nullopt;
    }
    config.manufacturerId = static_cast<uint8_t>(manufacturer);
    config.deviceId = static_cast<uint8_t>(device);
    return config;
}

std::unique_ptr<BusDevice> createNandController(const nlohmann::json& entry, const BusDeviceContext& context,
                                                std::string& error)
{
    auto config = parseNandEntry(entry, error);
    if (!config)
        return nullptr;
    auto store = context.store(NandGeometry::kStoreBytes);
    // A store of any other size, including an empty one, is treated as unavailable.
    if (store.size() != NandGeometry::kStoreBytes) {
        error = "no store for the NAND flash contents";
        return nullptr;
    }
    return std::make_unique<NandController>(*config, context.endian, store);
}

}  // namespace ventrix::sim::devices
