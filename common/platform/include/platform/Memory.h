// Heap allocation with one uniform failure message.
//
// A failed allocation shows "Failed to allocate 0x%.8X bytes of memory!" in an
// error box (caption "Error", topmost, no owner) through the UI host and
// returns nullptr; callers then fail quietly.
#pragma once

#include <cstddef>

// Zero-filled block of size bytes, or nullptr after showing the failure box.
void* MEM_Alloc(size_t size);
// Resizes block (nullptr allocates); on failure shows the box, returns nullptr
// and leaves block untouched.
void* MEM_Realloc(void* block, size_t size);
// Accepts nullptr.
void MEM_Free(void* block);
