/*
 * Heap wrappers that always request at least one byte, so a size of 0 still gives a block.
 * MEM_Alloc zeroes its block through calloc. On any failure a topmost error box shows the
 * requested size before null is returned.
 */
#include "platform/Memory.h"

#include "uihost/UiHost.h"

#include <cstdio>
#include <cstdlib>

namespace {

void showAllocationFailure(size_t size)
{
    char text[64];
    std::snprintf(text, sizeof text, "Failed to allocate 0x%.8zX bytes of memory!", size);
    MessageBoxRequest request;
    request.caption = "Error";
    request.text = text;
    request.icon = MsgIcon::Error;
    request.topmost = true;
    UIHOST_Get().messageBox(request);
}

}  // namespace

void* MEM_Alloc(size_t size)
{
    void* block = std::calloc(1, size ? size : 1);
    if (!block)
        showAllocationFailure(size);
    return block;
}

void* MEM_Realloc(void* block, size_t size)
{
    void* resized = std::realloc(block, size ? size : 1);
    if (!resized)
        showAllocationFailure(size);
    return resized;
}

void MEM_Free(void* block)
{
    std::free(block);
}
