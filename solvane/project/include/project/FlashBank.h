// The project's flash bank: the sectors of its flash device laid out for the
// bank's wiring, the user's sector selection, and the queries operations ask.
//
// Sector i of the bank starts at BaseAddr + chips * offset(i) and is
// chips * size(i) bytes long; the bus width does not enter the layout.
#pragma once

#include "project/DeviceLists.h"
#include "project/Project.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// An address range with an inclusive end, so that it may reach 0xFFFFFFFF.
struct AddrRange {
    uint32_t first = 0;
    uint32_t last = 0;
    bool operator==(const AddrRange&) const = default;
};

// A run of equal sectors that follow each other without a gap.
struct SectorGroup {
    uint32_t start = 0;
    uint32_t count = 0;
    uint32_t size = 0;
    bool operator==(const SectorGroup&) const = default;
};

class FlashBank {
public:
    FlashBank(const ProjectFlash& flash, std::span<const FlashSector> deviceSectors);

    int count() const { return static_cast<int>(sectors_.size()); }
    uint32_t sectorAddr(int i) const;
    uint32_t sectorSize(int i) const;
    bool isSelected(int i) const;
    int numSelected() const;
    uint64_t selectedSize() const;
    // Bank size: chips times the sum of the sizes.
    uint64_t size() const;
    // The contiguous blocks of all sectors, or of the selected ones.
    std::vector<AddrRange> ranges(bool selectedOnly) const;
    // Index of the first sector holding address, or -1.
    int findSector(uint32_t address) const;
    // Start of the sector holding address, or 0.
    uint32_t sectorStart(uint32_t address) const;
    // Whether sector i overlaps any of the ranges of a memory image.
    bool isAffected(int i, std::span<const AddrRange> image) const;
    std::vector<SectorGroup> groups() const;

private:
    AddrRange rangeOf(int i) const;

    ProjectFlash flash_;
    std::vector<FlashSector> sectors_;  // already placed: bank address and bank size
};

// The bank of the open project with its device's sectors.
FlashBank BANK_Get();
// The bank's device record; nothing without an open project.
std::optional<FlashDevice> BANK_GetDevice();
// The ID the bank's chips should answer: the device's 8-bit ID for an 8-bit
// bus, else its 16-bit ID; -1 when no device is selected from the list.
int64_t BANK_GetExpectedId();
// Core kind of the flash configuration code: from the MCU entry when the
// CPU is an MCU with internal flash, else from the project's Core.
int BANK_GetCoreKind();
// The flash configuration code of the open project's bank (ALGO_EncodeConfig);
// 0 without an open project.
uint32_t BANK_GetConfigCode();
