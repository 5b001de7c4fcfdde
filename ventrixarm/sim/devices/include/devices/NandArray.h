// The cell array of a NAND chip: page contents with their spare areas, kept in
// a byte store handed in by the owner, and the injected faults.
#pragma once

#include "devices/NandConfig.h"

#include <cstdint>
#include <set>
#include <span>

namespace ventrix::sim::devices {

class NandArray {
public:
    // `store` holds NandGeometry::kStoreBytes and outlives the array.
    explicit NandArray(std::span<uint8_t> store) : store_(store) {}

    // Copies a page with its spare area into a page register.
    void readPage(uint32_t page, std::span<uint8_t, NandGeometry::kPageRegisterBytes> out) const;
    // Programs a page from a page register: cells only go from 1 to 0. False
    // (nothing changed) when the page refuses to program.
    bool programPage(uint32_t page, std::span<const uint8_t, NandGeometry::kPageRegisterBytes> data);
    // Sets a block's data and spare areas to 0xFF; false (nothing changed) when it refuses.
    bool eraseBlock(uint32_t block);

    bool programFails(uint32_t page) const { return programFaults_.contains(page); }
    bool eraseFails(uint32_t block) const { return eraseFaults_.contains(block); }

    // Faults: a page that will not program, a block that will not erase, a block
    // that went bad in the factory (marked, and refusing program and erase).
    void setProgramFault(uint32_t page, bool fails);
    void setEraseFault(uint32_t block, bool fails);
    void markBadBlock(uint32_t block);

private:
    uint8_t* data(uint32_t page) const { return store_.data() + size_t{page} * NandGeometry::kPageBytes; }
    uint8_t* spare(uint32_t page) const
    {
        return store_.data() + NandGeometry::kDataBytes + size_t{page} * NandGeometry::kSpareBytes;
    }

    std::span<uint8_t> store_;
    std::set<uint32_t> programFaults_, eraseFaults_;
};

}  // namespace ventrix::sim::devices
