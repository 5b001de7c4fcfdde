/*
 * Keeps a flash array in a byte span supplied by the caller: units of one or two bytes, read
 * little endian, and a sector table built once from the erase regions. Programming only clears
 * bits, except those stuck at 1, and erase fills a sector with 0xFF. Both record the units they
 * touch in one merged range, which takeChanges() hands out and resets.
 */
#include "FlashArray.h"

#include <algorithm>

namespace ventrix::sim::devices {

FlashArray::FlashArray(const CfiFlashConfig& config, std::span<uint8_t> store)
    : config_(config), timings_(config.timings), store_(store)
{
    uint32_t unit = 0;
    // Regions lay their sectors end to end from unit 0 in list order, so sectors_ stays sorted by
    // start, which sectorOf relies on.
    for (const auto& r : config_.regions) {
        const uint32_t units = r.size / config_.unitBytes();
        for (uint32_t i = 0; i < r.count; ++i, unit += units)
            sectors_.emplace_back(unit, units);
        largestSectorUnits_ = std::max(largestSectorUnits_, units);
    }
    // Each sector gets one soft-lock, one hard-lock and one erase-fault flag, all clear.
    softLocks_.assign(sectors_.size(), false);
    hardLocks_.assign(sectors_.size(), false);
    eraseFaults_.assign(sectors_.size(), false);
}

uint16_t FlashArray::read(uint32_t unit) const
{
    size_t at = size_t{unit} * config_.unitBytes();
    return config_.width == 8 ? store_[at] : static_cast<uint16_t>(store_[at] | store_[at + 1] << 8);
}

uint32_t FlashArray::sectorOf(uint32_t unit) const
{
    // upper_bound finds the first sector that starts after unit, and the one before it holds unit.
    // With starts 0, 4096 and 8192, unit 5000 stops at index 2, giving sector 1.
    auto it =
        std::upper_bound(sectors_.begin(), sectors_.end(), unit, [](uint32_t u, const auto& s) { return u < s.first; });
    return static_cast<uint32_t>(it - sectors_.begin()) - 1;
}

uint16_t FlashArray::stuckBits(uint32_t unit) const
{
    if (stuck_.empty())
        return 0;
    uint32_t at = unit * config_.unitBytes();
    uint16_t bits = 0;
    for (uint32_t i = 0; i < config_.unitBytes(); ++i)
        if (auto it = stuck_.find(at + i); it != stuck_.end())
            bits |= static_cast<uint16_t>(it->second << (8 * i));
    return bits;
}

bool FlashArray::canProgram(uint32_t unit, uint16_t value) const
{
    // These are the bits going from 1 to 0, and stuck bits can't make that change. Example: array
    // 0xFF, value 0x0F and stuck 0x80 give 0xF0 & 0x80, so the result is false.
    uint16_t clearing = static_cast<uint16_t>(read(unit) & ~value);
    return (clearing & stuckBits(unit)) == 0;
}

void FlashArray::program(uint32_t unit, uint16_t value)
{
    // The AND keeps zeros and clears what value clears, except stuck bits: 0xF0 with value 0x0F
    // and stuck 0x80 stores 0x80.
    uint16_t now = static_cast<uint16_t>(read(unit) & (value | stuckBits(unit)));
    size_t at = size_t{unit} * config_.unitBytes();
    store_[at] = static_cast<uint8_t>(now);
    if (config_.width == 16)
        store_[at + 1] = static_cast<uint8_t>(now >> 8);
    noteChange(unit, unit + 1);
}

void FlashArray::noteChange(uint32_t first, uint32_t end)
{
    // An empty range is replaced outright; otherwise the result spans both, e.g. (10,11) then
    // (4096,8192) becomes (10,8192), which also covers untouched units.
    changed_ = changed_.first == changed_.second
                   ? std::pair{first, end}
                   : std::pair{std::min(changed_.first, first), std::max(changed_.second, end)};
}

void FlashArray::erase(uint32_t sector)
{
    auto bytes = store_.subspan(size_t{sectorStart(sector)} * config_.unitBytes(),
                                size_t{sectorUnits(sector)} * config_.unitBytes());
    std::fill(bytes.begin(), bytes.end(), uint8_t{0xFF});
    noteChange(sectorStart(sector), sectorStart(sector) + sectorUnits(sector));
}

void FlashArray::setAllSoftLocks(bool on)
{
    softLocks_.assign(sectors_.size(), on);
}

void FlashArray::setStuckBits(uint32_t byteOffset, uint8_t mask)
{
    // A zero mask removes the entry, so stuckBits' empty-map shortcut applies again once no bits
    // are stuck.
    if (mask)
        stuck_[byteOffset] = mask;
    else
        stuck_.erase(byteOffset);
}

}  // namespace ventrix::sim::devices
