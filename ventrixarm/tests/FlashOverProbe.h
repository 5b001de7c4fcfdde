// Programming erased flash over the probe, word by word with status polling,
// as a host-driven flash tool does: for tests and benchmarks that need
// something in flash.
#pragma once

#include "VentrixARM.h"

#include <cstddef>
#include <cstdint>

namespace ventrix::testing {

enum class CommandSet { AmdX16, IntelTwoX16 };

// False when a transfer fails, the chip reports an error or never finishes.
inline bool programOverProbe(CommandSet set, uint32_t base, uint32_t addr, const unsigned char* data, size_t n)
{
    constexpr int kMaxPolls = 100000;
    auto cmd16 = [&](uint32_t offset, uint16_t value) { return VENTRIXARM_WriteU16(base + offset, value) == 0; };
    auto read16 = [](uint32_t at) {
        uint16_t v = 0;
        VENTRIXARM_ReadMemU16(at, 1, &v, nullptr);
        return v;
    };
    if (set == CommandSet::AmdX16) {  // unlock bypass programs, toggle polling
        if (!cmd16(0, 0xF0) || !cmd16(0xAAA, 0xAA) || !cmd16(0x554, 0x55) || !cmd16(0xAAA, 0x20))
            return false;
        for (size_t i = 0; i < n; i += 2) {
            const uint32_t at = addr + static_cast<uint32_t>(i);
            if (!cmd16(0, 0xA0) || VENTRIXARM_WriteMem(at, 2, data + i) != 2)
                return false;
            for (int polls = 0; read16(at) != read16(at); ++polls)
                if (polls == kMaxPolls)
                    return false;
        }
        return cmd16(0, 0x90) && cmd16(0, 0x00);
    }
    for (size_t i = 0; i < n; i += 4) {  // two Intel chips side by side: word programs, status polling
        const uint32_t at = addr + static_cast<uint32_t>(i);
        if (VENTRIXARM_WriteU32(at, 0x00400040) != 0 || VENTRIXARM_WriteMem(at, 4, data + i) != 4)
            return false;
        uint32_t status = 0;
        for (int polls = 0; (status & 0x00800080) != 0x00800080; ++polls)
            if (polls == kMaxPolls || VENTRIXARM_ReadMemU32(at, 1, &status, nullptr) != 1)
                return false;
        if (status & 0x001A001A)
            return false;
    }
    return VENTRIXARM_WriteU32(base, 0x00FF00FF) == 0;
}

}  // namespace ventrix::testing
