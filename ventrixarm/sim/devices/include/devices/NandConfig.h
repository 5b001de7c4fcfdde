// Description of a small-page NAND flash chip: 32 MB in 2048 blocks of 32
// pages, each page 512 data bytes and 16 spare bytes, on an 8-bit I/O bus.
#pragma once

#include "devices/TimeScale.h"

#include <cstddef>
#include <cstdint>

namespace ventrix::sim::devices {

struct NandGeometry {
    static constexpr uint32_t kPageBytes = 512;
    static constexpr uint32_t kSpareBytes = 16;
    static constexpr uint32_t kPageRegisterBytes = kPageBytes + kSpareBytes;  // data, then spare
    static constexpr uint32_t kPagesPerBlock = 32;
    static constexpr uint32_t kBlocks = 2048;
    static constexpr uint32_t kPages = kBlocks * kPagesPerBlock;
    static constexpr size_t kDataBytes = size_t{kPages} * kPageBytes;
    // The store holds every page's data, then every page's spare area.
    static constexpr size_t kStoreBytes = size_t{kPages} * kPageRegisterBytes;
    // Spare byte whose value other than 0xFF in the first or second page marks a bad block.
    static constexpr uint32_t kBadBlockMarkerColumn = kPageBytes + 5;
};

// Busy times of the datasheet (page read tR at its maximum, program and erase
// typical); an operation that fails reports so when the chip's own limit runs out.
struct NandTimings {
    uint64_t pageReadNs = 10'000;
    uint64_t programNs = 200'000;
    uint64_t programFailNs = 500'000;
    uint64_t eraseNs = 2'000'000;
    uint64_t eraseFailNs = 3'000'000;
    uint64_t resetNs = 5'000;

    // Every time at the given time scale.
    NandTimings scaled(double factor) const
    {
        NandTimings t = *this;
        for (uint64_t* ns : {&t.pageReadNs, &t.programNs, &t.programFailNs, &t.eraseNs, &t.eraseFailNs, &t.resetNs})
            *ns = scaleNs(*ns, factor);
        return t;
    }
};

struct NandConfig {
    uint8_t manufacturerId = 0xEC;
    uint8_t deviceId = 0x75;  // 256 Mbit, 3.3 V, x8
    NandTimings timings;
    double timeScale = 1;  // the pace the chip starts at (see TimeScale.h)
};

}  // namespace ventrix::sim::devices
