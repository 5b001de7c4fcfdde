/*
 * Derives a chip's total size and sector count from its erase block regions, scales its timing
 * table by a factor, and checks a configuration before a chip is built from it. checkConfig
 * returns an empty string when the configuration is accepted; otherwise it returns a message for
 * the first rule broken, in the order written.
 */
#include "devices/CfiFlashConfig.h"

#include "devices/TimeScale.h"

#include <bit>

namespace ventrix::sim::devices {

uint32_t CfiFlashConfig::size() const
{
    uint64_t total = 0;
    for (const auto& r : regions)
        total += uint64_t{r.count} * r.size;
    // A total above 4 GB comes back as 0, which checkConfig then refuses because 0 is not a power
    // of two.
    return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

uint32_t CfiFlashConfig::sectorCount() const
{
    uint32_t n = 0;
    for (const auto& r : regions)
        n += r.count;
    return n;
}

FlashTimings FlashTimings::scaled(double factor) const
{
    FlashTimings t = *this;
    // Both the typical and the maximum time of every operation are scaled, along with the four
    // single latencies.
    auto scale = [factor](uint64_t& ns) { ns = scaleNs(ns, factor); };
    for (OpTime* op : {&t.byteProgram, &t.wordProgram, &t.bufferProgram, &t.sectorErase, &t.parameterErase,
                       &t.chipErase, &t.lockSet, &t.lockClear}) {
        scale(op->typicalNs);
        scale(op->maxNs);
    }
    for (uint64_t* ns : {&t.suspendLatencyNs, &t.eraseAcceptWindowNs, &t.protectedProgramNs, &t.protectedEraseNs})
        scale(*ns);
    return t;
}

std::string checkConfig(const CfiFlashConfig& c)
{
    if (c.width != 8 && c.width != 16)
        return "flash width must be 8 or 16 bits";
    if ((c.width == 8 && c.bus == BusInterface::X16) || (c.width == 16 && c.bus == BusInterface::X8))
        return "the flash part has no " + std::to_string(c.width) + "-bit mode";
    if (c.regions.empty() || c.regions.size() > 8)
        return "flash needs 1 to 8 erase block regions";
    for (const auto& r : c.regions)
        if (r.count == 0 || r.count > 0x10000 || r.size == 0 || r.size % 256 || r.size / 256 > 0xFFFF)
            return "invalid erase block region";
    if (!std::has_single_bit(c.size()))
        return "flash size must be a power of two";
    // A zero buffer size means there is no write buffer. Otherwise it must be a power of two, at
    // least one unit, and no larger than a sector of the first region; for example, 64 bytes with
    // 128 KB sectors passes.
    if (c.writeBufferBytes
        && (!std::has_single_bit(c.writeBufferBytes) || c.writeBufferBytes < c.unitBytes()
            || c.writeBufferBytes > c.regions.front().size))
        return "invalid write buffer size";
    if (!isAmd(c.commandSet) && c.width != 16)
        return "Intel command set flash must be wired 16 bits wide";
    if (c.commandSet == CommandSet::IntelStandard && c.writeBufferBytes)
        return "Intel standard command set has no write buffer";
    // An empty table means the part has no CFI.
    if (!c.cfi.empty() && (c.cfi.size() < 3 || c.cfi[0] != 'Q' || c.cfi[1] != 'R' || c.cfi[2] != 'Y'))
        return "a CFI table begins with \"QRY\"";
    return {};
}

}  // namespace ventrix::sim::devices
