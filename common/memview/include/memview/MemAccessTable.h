// The access table through which a hex memory view reads and edits the
// memory it shows: a memory image of the flash programmer, or live target
// memory of the memory viewer. The view knows nothing else of its owner.
#pragma once

#include <cstdint>

// Twenty entries in this order; ctx is the owner's context value. An empty
// entry (nullptr) is not offered. Reads return a negative value when the
// address holds nothing, else 0, or 1 when the view should highlight it.
struct MemAccessTable {
    uint32_t (*lowestAddress)(void* ctx);
    uint32_t (*highestAddress)(void* ctx);
    int (*read8)(void* ctx, uint32_t addr, uint8_t* value);
    int (*read16)(void* ctx, uint32_t addr, uint16_t* value);
    int (*read32)(void* ctx, uint32_t addr, uint32_t* value);
    void (*write8)(void* ctx, uint32_t addr, uint8_t value);
    void (*write16)(void* ctx, uint32_t addr, uint16_t value);
    void (*write32)(void* ctx, uint32_t addr, uint32_t value);
    void (*undoLast)(void* ctx);  // reserved: the view does not call it
    void (*revertByte)(void* ctx, uint32_t addr);
    void (*reserved)(void* ctx);  // not called
    void (*halt)(void* ctx);      // before a read while the core runs
    void (*go)(void* ctx);        // right after that read
    void (*release)(void* ctx);   // the view closes
    bool (*isHalted)(void* ctx);
    void (*status)(void* ctx, uint8_t out[2]);  // [0]: refresh button, [1]: modified
    void (*blockRead8)(void* ctx, uint32_t addr, uint32_t count, uint8_t* data, int8_t* status);
    void (*blockRead16)(void* ctx, uint32_t addr, uint32_t count, uint16_t* data, int8_t* status);
    void (*blockRead32)(void* ctx, uint32_t addr, uint32_t count, uint32_t* data, int8_t* status);
    bool (*isConnected)(void* ctx);
};
