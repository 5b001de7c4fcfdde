/*
 * Models target memory as a list of non-overlapping regions plus a map of loose bytes. Each
 * look-up checks the regions first and then the map, so an address inside a region never reaches
 * the map. Test loads pass throughProbe false and change flash as well as RAM. Probe writes pass
 * true and leave flash untouched. Multi-byte items are split into and built from single bytes, and
 * shift places each byte by the target byte order.
 */
#include "probe/testing/FakeMemory.h"

#include <stdexcept>

void FakeMemory::addRam(uint32_t start, uint32_t size, uint8_t fill)
{
    addRegion(start, size, fill, true);
}

void FakeMemory::addFlash(uint32_t start, uint32_t size, uint8_t fill)
{
    addRegion(start, size, fill, false);
}

void FakeMemory::addRegion(uint32_t start, uint32_t size, uint8_t fill, bool takesWrites)
{
    // The end is computed in 64 bits, so a region may end exactly at 2^32: start 0xFFFFF000 with
    // size 0x1000 gives end 0x100000000, which is accepted.
    const uint64_t end = uint64_t{start} + size;
    if (size == 0 || end > uint64_t{1} << 32)
        throw std::invalid_argument("FakeMemory: a region must be within the 32-bit address space");
    // Half-open ranges overlap when each starts before the other ends; regions that only touch are
    // allowed.
    for (const Region& region : regions_)
        if (start < region.start + uint64_t{region.bytes.size()} && region.start < end)
            throw std::invalid_argument("FakeMemory: regions must not overlap");
    regions_.push_back({start, std::vector<uint8_t>(size, fill), takesWrites});
}

void FakeMemory::load(uint32_t address, std::span<const uint8_t> bytes)
{
    // The address wraps past 0xFFFFFFFF to 0 as unsigned arithmetic does.
    for (uint8_t value : bytes)
        store(address++, value, false);
}

void FakeMemory::load(uint32_t address, std::initializer_list<uint8_t> bytes)
{
    load(address, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

void FakeMemory::loadU32(uint32_t address, uint32_t value)
{
    storeItem(address, value, 4, false);
}

void FakeMemory::clear()
{
    regions_.clear();
    loose_.clear();
}

bool FakeMemory::contains(uint32_t address) const
{
    return byteAt(address).has_value();
}

std::optional<uint32_t> FakeMemory::item(uint32_t address, int width) const
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::optional<uint8_t> byte = byteAt(address + static_cast<uint32_t>(i));
        if (!byte)
            return std::nullopt;
        // Example: bytes 78 56 34 12 at address, address+1, and so on, give 0x12345678
        // little-endian and 0x78563412 big-endian.
        value |= uint32_t{*byte} << shift(i, width);
    }
    return value;
}

uint32_t FakeMemory::read(uint32_t address, std::span<uint8_t> out) const
{
    uint32_t existing = 0;
    bool gap = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const std::optional<uint8_t> byte = byteAt(address + static_cast<uint32_t>(i));
        out[i] = byte.value_or(0);
        // Once a gap is seen the count stops, though later existing bytes are still copied. If
        // bytes 0, 1 and 3 exist and byte 2 does not, out gets all four (byte 2 as 0) and 2 is
        // returned.
        gap = gap || !byte;
        if (!gap)
            ++existing;
    }
    return existing;
}

void FakeMemory::write(uint32_t address, std::span<const uint8_t> bytes)
{
    for (uint8_t value : bytes)
        store(address++, value, true);
}

void FakeMemory::writeItem(uint32_t address, uint32_t value, int width)
{
    storeItem(address, value, width, true);
}

FakeMemory::Region* FakeMemory::regionAt(uint32_t address)
{
    // Regions do not overlap, so the first match is the only one. Region::holds uses unsigned
    // subtraction, so an address below start wraps high and fails the single compare.
    for (Region& region : regions_)
        if (region.holds(address))
            return &region;
    return nullptr;
}

const FakeMemory::Region* FakeMemory::regionAt(uint32_t address) const
{
    // Reuses the non-const search; nothing is changed through the result.
    return const_cast<FakeMemory*>(this)->regionAt(address);
}

std::optional<uint8_t> FakeMemory::byteAt(uint32_t address) const
{
    if (const Region* region = regionAt(address))
        return region->bytes[address - region->start];
    const auto loose = loose_.find(address);
    if (loose == loose_.end())
        return std::nullopt;
    return loose->second;
}

void FakeMemory::store(uint32_t address, uint8_t value, bool throughProbe)
{
    if (Region* region = regionAt(address)) {
        // Probe writes to flash are dropped without error, but still return here so they never
        // create loose bytes over a region.
        if (region->takesWrites || !throughProbe)
            region->bytes[address - region->start] = value;
        return;
    }
    loose_[address] = value;
}

void FakeMemory::storeItem(uint32_t address, uint32_t value, int width, bool throughProbe)
{
    for (int i = 0; i < width; ++i)
        store(address + static_cast<uint32_t>(i), static_cast<uint8_t>(value >> shift(i, width)), throughProbe);
}

int FakeMemory::shift(int byte, int width) const
{
    // Bit offset of byte `byte` within a `width`-byte item. For width 4, byte 0 is at 0
    // little-endian and at 24 big-endian.
    return 8 * (bigEndian ? width - 1 - byte : byte);
}
