// Address/data/access comparison shared by EmbeddedICE units and probe watchpoints.
#pragma once

#include <cstdint>

namespace ventrix::sim {

// EmbeddedICE control bits beyond nRW and MAS (bits 0-2).
inline constexpr uint8_t kAccData = 0x08;     // nOPC: data access, not a fetch
inline constexpr uint8_t kAccChain = 0x40;    // CHAIN input (unit 1's CHAINOUT)
inline constexpr uint8_t kAccRange = 0x80;    // RANGE input (unit 1's comparator)
inline constexpr uint8_t kAccControl = 0x3F;  // the bits a unit compares against the bus cycle

// Access bits as an EmbeddedICE control register sees them.
inline uint8_t accessBits(bool write, int size, bool data, bool privileged)
{
    uint8_t mas = size >= 4 ? 2 : size == 2 ? 1 : 0;
    return static_cast<uint8_t>((write ? 1 : 0) | (mas << 1) | (data ? 8 : 0) | (privileged ? 16 : 0));
}

// Value/mask comparator: mask bits set mean "don't care".
inline bool maskedEqual(uint32_t actual, uint32_t value, uint32_t mask)
{
    return ((actual ^ value) & ~mask) == 0;
}

struct Comparator {
    uint32_t addr = 0, addrMask = 0;
    uint32_t data = 0, dataMask = 0xFFFFFFFF;
    uint8_t access = 0, accessMask = 0xFF;

    bool matchesAddress(uint32_t a) const { return maskedEqual(a, addr, addrMask); }
    bool matches(uint32_t a, uint32_t value, uint8_t acc) const
    {
        return matchesAddress(a) && maskedEqual(value, data, dataMask)
               && maskedEqual(acc, access, accessMask | 0xFFFFFF00u);
    }
    // Smallest range holding every matching address.
    uint32_t lo() const { return addr & ~addrMask; }
    uint32_t hi() const { return (addr & ~addrMask) | addrMask; }
};

}  // namespace ventrix::sim
