// Sectors of one chip written as runs of equal sectors in address order, as
// datasheets give them: {{8, 0x2000}, {63, 0x10000}}.
#pragma once

#include "project/DeviceLists.h"

#include <cstdint>
#include <span>
#include <vector>

struct SectorRun {
    uint32_t count;
    uint32_t size;
};

inline std::vector<FlashSector> SectorsOf(std::span<const SectorRun> runs)
{
    std::vector<FlashSector> sectors;
    uint32_t offset = 0;
    for (const SectorRun& run : runs) {
        for (uint32_t i = 0; i < run.count; ++i, offset += run.size) {
            sectors.push_back({offset, run.size});
        }
    }
    return sectors;
}

inline std::vector<FlashSector> SectorsOf(std::initializer_list<SectorRun> runs)
{
    return SectorsOf(std::span<const SectorRun>(runs.begin(), runs.size()));
}
