// The memory image: a sparse 32-bit address space held as a sorted list of
// contiguous byte ranges. Ranges may also come without storage; those only
// reserve addresses (flash sector maps).
//
// Every operation holds the image's lock for its whole duration; the wait for
// the lock is bounded at 10 seconds, after which the operation gives up and
// returns its failure value without touching the image.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

struct memarea;

struct MemAreaDeleter {
    void operator()(memarea* image) const noexcept;
};
using MemAreaPtr = std::unique_ptr<memarea, MemAreaDeleter>;

// Called by long operations with the address being worked on and the image's
// current range count. Empty means no progress is reported.
using DataProgress = std::function<void(uint32_t address, uint32_t rangeCount)>;

// A block request for MEMAREA_GetData.
struct MemBlockRequest {
    uint32_t start = 0;         // first address of interest
    uint32_t end = 0xFFFFFFFF;  // last address of interest
    uint32_t maxGap = 0;        // bridge gaps of up to this many bytes (0: none)
    uint8_t fill = 0xFF;        // value of bytes without data
    uint32_t maxLen = 0x10000;  // longest block delivered
    int alignStartBits = 0;     // block begins on a multiple of 2^n (0: any)
    int alignEndBits = 0;       // block ends before a multiple of 2^m (0: any)
};

MemAreaPtr MEMAREA_Create();
void MEMAREA_Delete(memarea* image);

// 0 on success, -1 when the new bytes would overlap existing ranges or pass
// the top of the address space (nothing changes then).
int MEMAREA_AddData(memarea& image, uint32_t addr, std::span<const uint8_t> data);
int MEMAREA_AddFilled(memarea& image, uint32_t addr, uint32_t size, uint8_t fill);
int MEMAREA_AddReserved(memarea& image, uint32_t addr, uint32_t size);

// Overwrites bytes inside ranges and adds one-byte ranges for the others.
int MEMAREA_WriteBytes(memarea& image, uint32_t addr, std::span<const uint8_t> bytes);

// Removes every byte in [first, last].
void MEMAREA_DeleteRange(memarea& image, uint32_t first, uint32_t last);

// Moves the image by offset (modulo 2^32). A range that the move carries
// across the top of the address space is split so that both parts stay whole.
int MEMAREA_Relocate(memarea& image, uint32_t offset);

// Removes runs of at least minRun bytes of 0xFF (a one-byte gap counts as blank).
int MEMAREA_EliminateBlank(memarea& image, uint32_t minRun, int alignStartBits, int alignEndBits,
                           const DataProgress& progress);

// Delivers one block; outData/outPresent may be empty, else they hold at
// least request.maxLen bytes. Returns the block length, its beginning in outStart.
uint32_t MEMAREA_GetData(memarea& image, const MemBlockRequest& request, std::span<uint8_t> outData,
                         std::span<uint8_t> outPresent, uint32_t& outStart);

// A pending edit: value + 0x100; a byte of a range: value; no data: -1.
int MEMAREA_ReadByte(memarea& image, uint32_t addr);

uint32_t MEMAREA_GetNumRanges(memarea& image);
// Fills start and size of the index-th range; false (outputs unchanged) when out of range.
bool MEMAREA_GetRange(memarea& image, uint32_t index, uint32_t& start, uint32_t& size);
uint32_t MEMAREA_GetNumBytes(memarea& image);
uint32_t MEMAREA_GetFirstAddr(memarea& image);
uint32_t MEMAREA_GetLastAddr(memarea& image);

// 0, or 1 when a range of src overlaps dest (dest unchanged) or an add fails.
int MEMAREA_Merge(memarea& dest, memarea& src);

// Adds data leaving out runs of at least minRun bytes of 0xFF; false exactly
// when the data ends in 0xFF bytes that were skipped.
bool MEMAREA_AddNonBlank(memarea& image, uint32_t addr, std::span<const uint8_t> data, uint32_t minRun);

void MEMAREA_CommitEdits(memarea& image);
bool MEMAREA_Contains(memarea& image, uint32_t addr, uint32_t len);
void MEMAREA_ClipToData(memarea& image, uint32_t& start, uint32_t& size);
int MEMAREA_FindUncovered(memarea& image, uint32_t offset, memarea& other);

// Change counter: 1 for a new image, 0 after a data file was read or written;
// the image counts as modified while it is not 0.
uint32_t MEMAREA_GetChangeCount(memarea& image);
void MEMAREA_SetChangeCount(memarea& image, uint32_t count);

// Pending single-byte edits of the memory view.
void MEMAREA_AddEdit(memarea& image, uint32_t addr, uint8_t value);
void MEMAREA_UndoEdit(memarea& image);
void MEMAREA_RevertEdits(memarea& image, uint32_t addr);
