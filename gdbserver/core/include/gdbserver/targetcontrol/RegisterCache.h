// The debugger's registers, cached between runs of the core in the debugger's
// classic ARM layout and the target's byte order, and their mapping onto the
// probe library's registers of each core family.
//
// Every use needs the probe lock. The cache reads and writes the core only
// while the target is connected; otherwise it keeps its values.
#pragma once

#include "gdbserver/ProbeLink.h"
#include "gdbserver/ServerState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t GDB_REGISTER_CACHE_SIZE = 168;
inline constexpr int GDB_NUM_REGISTERS = 26;
// Debugger register numbers of the ARM target description: R0 to R15, F0 to
// F7, FPS, then CPSR (xPSR on Cortex-M).
inline constexpr int GDB_REG_SP = 13;
inline constexpr int GDB_REG_PC = 15;
inline constexpr int GDB_REG_CPSR = 25;

// Offset of a debugger register number in the cache: R0 to PC 4 bytes each,
// F0 to F7 12 bytes each, then FPS and CPSR.
constexpr size_t GDB_RegisterOffset(int number)
{
    if (number < 16)
        return static_cast<size_t>(4 * number);
    if (number < 24)
        return static_cast<size_t>(12 * number - 128);
    return number == 24 ? 160 : 164;
}

class RegisterCache {
public:
    RegisterCache(ProbeLink& probe, const ServerConfig& config) : probe_(probe), config_(config) {}

    // Reads the core's registers unless the cache holds them already.
    void refresh();
    // Writes changed registers to the core.
    void writeBack();
    // The core has run or the probe changed: read again at the next use, and
    // forget changes not written.
    void invalidate()
    {
        valid_ = false;
        dirty_ = false;
    }

    uint32_t get(int number) const;
    // Changes one register; it reaches the core at the next write-back.
    void set(int number, uint32_t value);
    std::span<const uint8_t> bytes() const { return cache_; }
    // The whole cache for the debugger to change; the changes reach the core
    // at the next write-back.
    std::span<uint8_t> change();
    // Every register 0 and the status register as after a reset.
    void presetAsAfterReset();

    // The core's PC as it is now, through the mapping (0 where there is none).
    uint32_t readPC();
    bool bigEndian() const { return config_.Endian != 0; }

private:
    ProbeLink& probe_;
    const ServerConfig& config_;
    std::array<uint8_t, GDB_REGISTER_CACHE_SIZE> cache_{};
    bool valid_ = false;
    bool dirty_ = false;
};
