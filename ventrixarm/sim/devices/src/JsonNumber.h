// Numbers in board-file entries: JSON numbers or decimal / "0x" hex text.
#pragma once

#include "devices/TimeScale.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace ventrix::sim::devices {

inline std::optional<uint64_t> jsonNumber(const nlohmann::json& v)
{
    if (v.is_number_unsigned())
        return v.get<uint64_t>();
    if (!v.is_string())
        return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* first = s.data() + (hex ? 2 : 0);
    uint64_t out = 0;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), out, hex ? 16 : 10);
    if (ec != std::errc() || end != s.data() + s.size() || first == end)
        return std::nullopt;
    return out;
}

// Reads an optional numeric key of `entry` into `out`; false when it is
// malformed or above `max`.
inline bool optionalJsonNumber(const nlohmann::json& entry, const char* key, uint64_t max, uint64_t& out)
{
    if (!entry.contains(key))
        return true;
    auto n = jsonNumber(entry[key]);
    if (!n || *n > max)
        return false;
    out = *n;
    return true;
}

// Reads an optional clock frequency in Hz (a number from 1 to 2^32 - 1) into
// `hz`; false when it is malformed.
inline bool optionalJsonFrequency(const nlohmann::json& entry, const char* key, uint64_t& hz)
{
    return optionalJsonNumber(entry, key, UINT32_MAX, hz) && hz != 0;
}

// Reads an optional time scale (a positive JSON number, or its decimal text);
// false when it is malformed.
inline bool optionalJsonTimeScale(const nlohmann::json& entry, const char* key, double& out)
{
    if (!entry.contains(key))
        return true;
    const auto& v = entry[key];
    double factor = 0;
    if (v.is_number())
        factor = v.get<double>();
    else if (!v.is_string() || !parseTimeScale(v.get_ref<const std::string&>(), factor))
        return false;
    if (!(factor > 0) || !std::isfinite(factor))
        return false;
    out = factor;
    return true;
}

}  // namespace ventrix::sim::devices
