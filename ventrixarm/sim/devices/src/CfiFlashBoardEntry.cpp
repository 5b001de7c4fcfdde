#include "devices/CfiFlashBoardEntry.h"

#include "JsonNumber.h"

namespace ventrix::sim::devices {
namespace {

// Reads an optional numeric key into `out`; false (with the error) when it is malformed.
bool optionalNumber(const nlohmann::json& entry, const char* key, uint64_t max, uint64_t& out, std::string& error) {
  if (optionalJsonNumber(entry, key, max, out)) return true;
  error = std::string("invalid \"") + key + "\" of the flash";
  return false;
}

}  // namespace

std::optional<CfiFlashBankSpec> parseCfiFlashEntry(const nlohmann::json& entry, std::string& error) {
  if (!entry.is_object() || !entry.contains("chip") || !entry["chip"].is_string()) {
    error = "the flash needs a \"chip\" name";
    return std::nullopt;
  }
  const auto& name = entry["chip"].get_ref<const std::string&>();
  auto chip = cfiFlashPreset(name);
  if (!chip) {
    error = "unknown flash chip \"" + name + "\"";
    return std::nullopt;
  }
  uint64_t chips = 1, scale = 1, manufacturer = chip->manufacturerId, device = chip->deviceId;
  if (!optionalNumber(entry, "chips", 2, chips, error) || !optionalNumber(entry, "timeScale", UINT32_MAX, scale, error) ||
      !optionalNumber(entry, "manufacturerId", 0xFF, manufacturer, error) ||
      !optionalNumber(entry, "deviceId", 0xFFFF, device, error))
    return std::nullopt;
  if (chips == 0 || chips * chip->width > 32) {
    error = "invalid \"chips\" of the flash";
    return std::nullopt;
  }
  chip->manufacturerId = static_cast<uint8_t>(manufacturer);
  chip->deviceId = static_cast<uint16_t>(device);
  chip->scaleTimes(scale);
  return CfiFlashBankSpec{*chip, static_cast<unsigned>(chips)};
}

}  // namespace ventrix::sim::devices
