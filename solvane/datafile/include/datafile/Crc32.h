// Table-driven reflected CRC of width 32 over image data.
#pragma once

#include <cstdint>
#include <span>

// The polynomial the flash programmer uses (bit-reversed IEEE 802.3).
inline constexpr uint32_t CRC32_POLY = 0xEDB88320;

// Updates crc with data; no initial or final inversion, the caller passes
// the starting value (0 in the flash programmer).
uint32_t CRC32_Update(std::span<const uint8_t> data, uint32_t crc, uint32_t poly = CRC32_POLY);
