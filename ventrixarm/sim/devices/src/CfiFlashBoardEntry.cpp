/*
 * Turns a flash entry of the board description into a CfiFlashBankSpec. It looks up the named chip
 * preset, lets optional keys override the chip count, width, IDs, time scale and CFI presence,
 * then checks the result. Every failure returns nullopt with a message naming the offending key.
 * On success the spec carries the adjusted preset and the chip count.
 */
#include "devices/CfiFlashBoardEntry.h"

#include "JsonNumber.h"

namespace ventrix::sim::devices {
namespace {

// Reads an optional numeric key into `out`; false (with the error) when it is malformed.
bool optionalNumber(const nlohmann::json& entry, const char* key, uint64_t max, uint64_t& out, std::string& error)
{
    if (optionalJsonNumber(entry, key, max, out))
        return true;
    error = std::string("invalid \"") + key + "\" of the flash";
    return false;
}

std::string knownChips()
{
    std::string names;
    for (auto name : cfiFlashPresetNames())
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

}  // namespace

std::optional<CfiFlashBankSpec> parseCfiFlashEntry(const nlohmann::json& entry, std::string& error)
{
    if (!entry.is_object() || !entry.contains("chip") || !entry["chip"].is_string()) {
        error = "the flash needs a \"chip\" name";
        return std::nullopt;
    }
    const auto& name = entry["chip"].get_ref<const std::string&>();
    auto chip = cfiFlashPreset(name);
    if (!chip) {
        error = "unknown flash chip \"" + name + "\" (known: " + knownChips() + ")";
        return std::nullopt;
    }
    CfiFlashBankSpec spec;
    // The defaults come from the preset, so an omitted key keeps the part's own value; the chip
    // count defaults to one.
    uint64_t chips = 1, width = chip->width, manufacturer = chip->manufacturerId, device = chip->deviceId;
    if (!optionalNumber(entry, "chips", 2, chips, error) || !optionalNumber(entry, "width", 16, width, error)
        || !optionalNumber(entry, "manufacturerId", 0xFF, manufacturer, error)
        || !optionalNumber(entry, "deviceId", 0xFFFF, device, error))
        return std::nullopt;
    if (!optionalJsonTimeScale(entry, "timeScale", spec.timeScale)) {
        error = "invalid \"timeScale\" of the flash";
        return std::nullopt;
    }
    // "cfi": false stands for a revision of the part from before CFI: it does
    // not take the query command and is found by its IDs only.
    if (entry.contains("cfi")) {
        if (!entry["cfi"].is_boolean()) {
            error = "invalid \"cfi\" of the flash";
            return std::nullopt;
        }
        if (!entry["cfi"].get<bool>())
            chip->cfi.clear();
    }
    // The width is set before checkConfig runs, so an override the part cannot take is refused
    // there. For example, width 8 on "intel-x16-bottom-4mb", whose bus is X16, is refused.
    chip->width = static_cast<unsigned>(width);
    // A zero count gets past the maximum check, so it is refused here along with banks wider than
    // 32 bits; two x16 chips give exactly 32.
    if (chips == 0 || chips * chip->width > 32) {
        error = "invalid \"chips\" of the flash";
        return std::nullopt;
    }
    if (std::string why = checkConfig(*chip); !why.empty()) {
        error = "invalid \"width\" of the flash: " + why;
        return std::nullopt;
    }
    // The maxima passed above keep these casts from dropping bits.
    chip->manufacturerId = static_cast<uint8_t>(manufacturer);
    chip->deviceId = static_cast<uint16_t>(device);
    spec.chip = std::move(*chip);
    spec.chips = static_cast<unsigned>(chips);
    return spec;
}

}  // namespace ventrix::sim::devices
