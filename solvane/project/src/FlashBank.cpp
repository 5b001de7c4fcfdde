/*
 * Builds a project's view of its flash sectors. A FlashBank stores the device's sectors scaled by
 * the chip count and moved to the project's base address, and keeps the project's flash settings
 * to decide which sectors are selected. Its queries derive totals, merged address ranges, sector
 * lookup and runs of equal sectors from that stored list, in the device's order. The BANK_
 * functions read the open project's settings and the device lists to build a bank, find the device
 * and its expected ID, or compose the configuration code.
 */
#include "project/FlashBank.h"

#include "project/FlashAlgo.h"

#include <algorithm>

FlashBank::FlashBank(const ProjectFlash& flash, std::span<const FlashSector> deviceSectors) : flash_(flash)
{
    // A chip count of 0 is treated as one chip.
    const uint32_t chips = std::max<uint32_t>(flash.OrgNumChips, 1);
    sectors_.reserve(deviceSectors.size());
    // At most FLASH_MAX_SECTORS sectors are taken from the device.
    for (const FlashSector& s : deviceSectors.first(std::min<size_t>(deviceSectors.size(), FLASH_MAX_SECTORS))) {
        // Chips sit side by side, so offsets and sizes scale together. With two chips, a device
        // sector at 0x1000 of size 0x1000 becomes BaseAddr + 0x2000 with size 0x2000. The products
        // wrap at 32 bits.
        sectors_.push_back({flash.BaseAddr + chips * s.offset, chips * s.size});
    }
}

uint32_t FlashBank::sectorAddr(int i) const
{
    // An index out of range gives 0 rather than failing.
    return i >= 0 && i < count() ? sectors_[static_cast<size_t>(i)].offset : 0;
}

uint32_t FlashBank::sectorSize(int i) const
{
    return i >= 0 && i < count() ? sectors_[static_cast<size_t>(i)].size : 0;
}

bool FlashBank::isSelected(int i) const
{
    if (i < 0) {
        return false;
    }
    // With the auto-detected device, every sector counts as selected whatever the mode.
    if (flash_.DeviceIndex == 0) {
        return true;
    }
    if (flash_.BankSelMode == 1) {
        // In mode 1 each sector has its own flag, and indices beyond the flag array are never
        // selected.
        return i < PROJECT_NUM_SECTOR_FLAGS && flash_.aSectorSel[static_cast<size_t>(i)] != 0;
    }
    // In every other mode the selection is the inclusive range from StartBank to EndBank.
    return flash_.StartBank <= static_cast<uint32_t>(i) && static_cast<uint32_t>(i) <= flash_.EndBank;
}

int FlashBank::numSelected() const
{
    int n = 0;
    for (int i = 0; i < count(); ++i) {
        n += isSelected(i) ? 1 : 0;
    }
    return n;
}

uint64_t FlashBank::selectedSize() const
{
    uint64_t total = 0;
    for (int i = 0; i < count(); ++i) {
        // The 64-bit total cannot wrap, even when the 32-bit sector sizes add up past 4 GiB.
        total += isSelected(i) ? sectorSize(i) : 0;
    }
    return total;
}

uint64_t FlashBank::size() const
{
    uint64_t total = 0;
    for (const FlashSector& s : sectors_) {
        total += s.size;
    }
    return total;
}

AddrRange FlashBank::rangeOf(int i) const
{
    const FlashSector& s = sectors_[static_cast<size_t>(i)];
    // The last address is computed in 64 bits and clamped. A sector at 0xFFFFF000 of size 0x2000
    // ends at 0x100000FFF, which is clamped to 0xFFFFFFFF.
    const uint64_t last = static_cast<uint64_t>(s.offset) + s.size - 1;
    return {s.offset, static_cast<uint32_t>(std::min<uint64_t>(last, 0xFFFFFFFF))};
}

std::vector<AddrRange> FlashBank::ranges(bool selectedOnly) const
{
    std::vector<AddrRange> list;
    for (int i = 0; i < count(); ++i) {
        // Zero-size sectors have no range and are left out.
        if (sectorSize(i) != 0 && (!selectedOnly || isSelected(i))) {
            list.push_back(rangeOf(i));
        }
    }
    std::ranges::sort(list, {}, &AddrRange::first);
    std::vector<AddrRange> merged;
    for (const AddrRange& r : list) {
        // Touching or overlapping ranges form one block.
        if (!merged.empty() && (merged.back().last == 0xFFFFFFFF || r.first <= merged.back().last + 1)) {
            merged.back().last = std::max(merged.back().last, r.last);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

int FlashBank::findSector(uint32_t address) const
{
    for (int i = 0; i < count(); ++i) {
        const AddrRange r = rangeOf(i);
        // Returns the first sector in list order that contains the address. The list is not
        // sorted.
        if (sectorSize(i) != 0 && r.first <= address && address <= r.last) {
            return i;
        }
    }
    return -1;
}

uint32_t FlashBank::sectorStart(uint32_t address) const
{
    const int i = findSector(address);
    // A result of 0 for "not found" looks the same as a sector that starts at address 0.
    return i < 0 ? 0 : sectorAddr(i);
}

bool FlashBank::isAffected(int i, std::span<const AddrRange> image) const
{
    if (i < 0 || i >= count() || sectorSize(i) == 0) {
        return false;
    }
    const AddrRange s = rangeOf(i);
    // Ranges are inclusive at both ends, so touching the first or last byte counts as affected.
    return std::ranges::any_of(image, [&](const AddrRange& r) { return r.first <= s.last && s.first <= r.last; });
}

std::vector<SectorGroup> FlashBank::groups() const
{
    std::vector<SectorGroup> list;
    uint64_t nextAddr = 0;
    for (const FlashSector& s : sectors_) {
        // A run goes on while each sector has the same size and starts exactly where the previous
        // one ended. Four 0x400 sectors at 0, 0x400, 0x800 and 0xC00 form one group starting at 0,
        // with count 4 and size 0x400.
        if (!list.empty() && list.back().size == s.size && s.offset == nextAddr) {
            ++list.back().count;
        } else {
            list.push_back({s.offset, 1, s.size});
        }
        nextAddr = static_cast<uint64_t>(s.offset) + s.size;
    }
    return list;
}

FlashBank BANK_Get()
{
    const ProjectFlash flash = PROJECT_GetFlash();
    const auto device = FLASHLIST_Get(flash.DeviceIndex);
    // An unknown device index gives an empty bank.
    return FlashBank(flash, device ? std::span<const FlashSector>(device->sectors) : std::span<const FlashSector>());
}

std::optional<FlashDevice> BANK_GetDevice()
{
    if (!PROJECT_IsOpen()) {
        return std::nullopt;
    }
    return FLASHLIST_Get(PROJECT_GetFlash().DeviceIndex);
}

int64_t BANK_GetExpectedId()
{
    const ProjectFlash flash = PROJECT_GetFlash();
    // The auto-detected entry and negative indices have no expected ID.
    if (flash.DeviceIndex < 1) {
        return -1;
    }
    const auto device = FLASHLIST_Get(flash.DeviceIndex);
    if (!device) {
        return -1;
    }
    // An 8-bit organisation uses id8, and any other width uses id16.
    return flash.OrgNumBits == 8 ? device->id8 : device->id16;
}

int BANK_GetCoreKind()
{
    const ProjectCPU cpu = PROJECT_GetCPU();
    // The MCU's core is used only with internal flash and a valid MCU index. Otherwise the
    // project's own Core value is used.
    if (cpu.HasInternalFlash) {
        if (const auto mcu = MCULIST_Get(cpu.McuIndex)) {
            return CORE_GetKind(mcu->core);
        }
    }
    return CORE_GetKind(cpu.Core);
}

uint32_t BANK_GetConfigCode()
{
    if (!PROJECT_IsOpen()) {
        return 0;
    }
    const ProjectFlash flash = PROJECT_GetFlash();
    const std::optional<FlashDevice> device = FLASHLIST_Get(flash.DeviceIndex);
    // Without a device of the list a custom RAMCode drives the flash, also
    // before (or without) a device description that says so in entry 0.
    const bool custom = flash.DeviceIndex < 1 && flash.UseCustomRAMCode;
    // Custom mode forces algorithm 0, but the variant still comes from the device whenever one
    // exists.
    return ALGO_EncodeConfig({.coreFamily = static_cast<uint32_t>(BANK_GetCoreKind()),
                              .algorithm = custom || !device ? 0u : device->algorithm,
                              .chips = flash.OrgNumChips,
                              .chipBits = flash.OrgNumBits,
                              .variant = device ? device->variant : 0u,
                              .bigEndian = PROJECT_GetCPU().EndianMode == 1});
}
