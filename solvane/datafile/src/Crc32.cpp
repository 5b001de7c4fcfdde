/*
 * Computes a table-driven, least-significant-bit-first CRC-32 over a byte span for any reflected
 * polynomial. The table for CRC32_POLY is built once at compile time, and any other polynomial
 * gets a fresh table on each call. The caller supplies the running value, and no inversion is
 * applied here.
 */
#include "datafile/Crc32.h"

#include <array>

namespace {

using Table = std::array<uint32_t, 256>;

constexpr Table makeTable(uint32_t poly)
{
    Table table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Each byte value is shifted out low bit first, and the polynomial is folded in
            // whenever a 1 bit drops off.
            v = (v & 1) ? (v >> 1) ^ poly : v >> 1;
        }
        table[i] = v;
    }
    return table;
}

constexpr Table kDefaultTable = makeTable(CRC32_POLY);

}  // namespace

uint32_t CRC32_Update(std::span<const uint8_t> data, uint32_t crc, uint32_t poly)
{
    // Only a non-default polynomial pays for building a table; for CRC32_POLY the empty local
    // table is never read.
    const Table other = poly == CRC32_POLY ? Table{} : makeTable(poly);
    const Table& table = poly == CRC32_POLY ? kDefaultTable : other;
    for (uint8_t byte : data) {
        crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF];
    }
    return crc;
}
