#include "devices/CfiFlashBoardEntry.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace ventrix::sim::devices {
namespace {

// A non-negative number given as JSON number or as decimal / "0x" hex text.
std::optional<uint64_t> number(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (!v.is_string()) return std::nullopt;
  const auto& s = v.get_ref<const std::string&>();
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* first = s.data() + (hex ? 2 : 0);
  uint64_t out = 0;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), out, hex ? 16 : 10);
  if (ec != std::errc() || end != s.data() + s.size() || first == end) return std::nullopt;
  return out;
}

// Reads an optional numeric key into `out`; false (with the error) when it is malformed.
bool optionalNumber(const nlohmann::json& entry, const char* key, uint64_t max, uint64_t& out, std::string& error) {
  if (!entry.contains(key)) return true;
  auto n = number(entry[key]);
  if (!n || *n > max) {
    error = std::string("invalid \"") + key + "\" of the flash";
    return false;
  }
  out = *n;
  return true;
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
