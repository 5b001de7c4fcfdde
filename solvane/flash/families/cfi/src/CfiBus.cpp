/*
 * Issues single 8, 16 or 32-bit bus cycles of a CFI NOR bank through the probe's table. The
 * constructor fixes width and byte order from the configuration code; unlock addresses, command
 * words and chip addresses all derive from that width.
 */
#include "CfiBus.h"

#include "platform/Time.h"
#include "project/FlashAlgo.h"

#include <algorithm>

uint32_t CFI_Now()
{
    return TIME_GetMs();
}

CfiBus::CfiBus(FlashTarget& t, CommandSet set) : target(t), api(*t.api), set_(set), base_(t.base)
{
    const FlashConfig config = ALGO_DecodeConfig(t.configCode);
    // Bytes per cycle: two 16-bit chips give 2*16/8 = 4, and one x8 chip gives 1.
    width_ = config.chips * config.chipBits / 8;
    bigEndian_ = config.bigEndian;
}

bool CfiBus::Serves(const FlashTarget& t, std::initializer_list<uint32_t> codes)
{
    return std::ranges::find(codes, t.configCode) != codes.end();
}

uint32_t CfiBus::unlock1() const
{
    // The two-chip offsets are twice the x16 ones (0x15554 = 2*0xAAAA, 0xAAA8 = 2*0x5554), just as
    // chipAddr doubles chip offsets.
    return base_ + (width_ == 4 ? 0x15554 : 0xAAAA);
}

uint32_t CfiBus::unlock2() const
{
    return base_ + (width_ == 4 ? 0xAAA8 : width_ == 2 ? 0x5554 : 0x5555);
}

uint32_t CfiBus::command(uint8_t c) const
{
    if (width_ == 1) {
        return c;
    }
    // The byte is replicated across lanes. 0x90 on 4 bytes is 0x90909090 for AMD and 0x00900090
    // for Intel; on 2 bytes it is 0x9090 and 0x0090.
    const uint32_t lanes = set_ == CommandSet::Amd ? 0x01010101u : 0x00010001u;
    const uint32_t mask = width_ == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    return c * lanes & mask;
}

uint32_t CfiBus::chipCommand(int chip, uint8_t c) const
{
    if (!twoChips()) {
        return command(c);
    }
    // The other chip's lane idles at 0 for AMD and 0xFFFF for Intel: chip 1 with AMD 0xAA gives
    // 0xAAAA0000.
    const uint32_t neutral = set_ == CommandSet::Amd ? 0x0000u : 0xFFFFu;
    const uint32_t mine = command(c) & 0xFFFF;
    return chip == 0 ? neutral << 16 | mine : mine << 16 | neutral;
}

void CfiBus::write(uint32_t address, uint32_t value) const
{
    switch (width_) {
    case 1: api.WriteU8(address, static_cast<uint8_t>(value)); break;
    case 2: api.WriteU16(address, static_cast<uint16_t>(value)); break;
    default: api.WriteU32(address, value); break;
    }
}

uint32_t CfiBus::read(uint32_t address) const
{
    switch (width_) {
    case 1: {
        uint8_t v = 0;
        api.ReadMemU8(address, 1, &v, nullptr);
        return v;
    }
    case 2: {
        uint16_t v = 0;
        api.ReadMemU16(address, 1, &v, nullptr);
        return v;
    }
    default: {
        uint32_t v = 0;
        api.ReadMemU32(address, 1, &v, nullptr);
        return v;
    }
    }
}

uint32_t CfiBus::readChip(int chip, uint32_t chipOffset) const
{
    const uint32_t value = read(chipAddr(chipOffset));
    return twoChips() ? (chip == 0 ? value & 0xFFFF : value >> 16) : value;
}

int CfiBus::waitToggle(uint32_t address, uint32_t timeoutMs) const
{
    // The seed read means at least two reads happen before waitFor can answer 1.
    uint32_t previous = read(address);
    return waitFor(address, timeoutMs, [&previous](uint32_t value) {
        const bool same = value == previous;
        previous = value;
        return same;
    });
}
