/*
 * Stores NAND page data and spare bytes with flash semantics: a read copies one page's data and
 * then its spare bytes into a page register, a program can only clear bits, and an erase sets a
 * whole block back to 0xFF. Per-page program faults and per-block erase faults make those
 * operations report failure without touching any cell. Marking a block bad writes its marker
 * column in the first two pages and then makes every program and erase of that block fail.
 */
#include "devices/NandArray.h"

#include <algorithm>

namespace ventrix::sim::devices {

using G = NandGeometry;

// The page register holds the data bytes followed by the spare bytes, so the spare copy starts at
// column kPageBytes.
void NandArray::readPage(uint32_t page, std::span<uint8_t, G::kPageRegisterBytes> out) const
{
    std::copy_n(data(page), G::kPageBytes, out.begin());
    std::copy_n(spare(page), G::kSpareBytes, out.begin() + G::kPageBytes);
}

bool NandArray::programPage(uint32_t page, std::span<const uint8_t, G::kPageRegisterBytes> in)
{
    // A page with a program fault returns false before any cell changes.
    if (programFails(page))
        return false;
    uint8_t* cells = data(page);
    // AND models flash programming, which only turns 1 bits into 0; a cell holding 0xF0 programmed
    // with 0x3C becomes 0x30.
    for (uint32_t i = 0; i < G::kPageBytes; ++i)
        cells[i] &= in[i];
    cells = spare(page);
    for (uint32_t i = 0; i < G::kSpareBytes; ++i)
        cells[i] &= in[G::kPageBytes + i];
    return true;
}

bool NandArray::eraseBlock(uint32_t block)
{
    if (eraseFails(block))
        return false;
    const uint32_t first = block * G::kPagesPerBlock;
    // One fill covers the whole block, which relies on a block's pages lying next to each other in
    // the data area, and likewise in the spare area.
    std::fill_n(data(first), G::kPagesPerBlock * G::kPageBytes, 0xFF);
    std::fill_n(spare(first), G::kPagesPerBlock * G::kSpareBytes, 0xFF);
    return true;
}

void NandArray::setProgramFault(uint32_t page, bool fails)
{
    if (fails)
        programFaults_.insert(page);
    else
        programFaults_.erase(page);
}

void NandArray::setEraseFault(uint32_t block, bool fails)
{
    if (fails)
        eraseFaults_.insert(block);
    else
        eraseFaults_.erase(block);
}

void NandArray::markBadBlock(uint32_t block)
{
    const uint32_t first = block * G::kPagesPerBlock;
    // The marker column is counted in page-register columns, so subtracting kPageBytes gives its
    // index within the spare bytes; both the first and second page of the block get it.
    for (uint32_t page : {first, first + 1})
        spare(page)[G::kBadBlockMarkerColumn - G::kPageBytes] = 0x00;
    // The marker is written straight into the cells before the faults are set, so it is not
    // blocked by them, and later programs cannot overwrite it.
    for (uint32_t page = first; page < first + G::kPagesPerBlock; ++page)
        setProgramFault(page, true);
    setEraseFault(block, true);
}

}  // namespace ventrix::sim::devices
