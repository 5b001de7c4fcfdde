/*
 * Exposes a memory image through a table of function pointers that each take the image as an
 * untyped context pointer. Reads hold the image's lock for the whole value and build it little
 * endian from single bytes, also reporting whether any byte came from a pending edit. Writes queue
 * one edit per byte, and the remaining filled entries forward to the MEMAREA functions. Several
 * entries are left null, and MEMAREA_IsAccessTable recognises this table by its address.
 */
#include "datafile/MemAreaAccess.h"

#include "MemAreaImpl.h"
#include "datafile/MemArea.h"

namespace {

memarea& image(void* ctx)
{
    return *static_cast<memarea*>(ctx);
}

// Reads width bytes little endian: -1 when one is absent, 1 when one comes
// from a pending edit, else 0.
template <typename T>
int readLittle(void* ctx, uint32_t addr, T* value)
{
    memarea& m = image(ctx);
    // The lock is held across all bytes so that a multi-byte value comes from a single state of
    // the image.
    MemAreaLock hold(m);
    if (!hold) {
        // A lock not had within the image's wait fails the same way as an absent byte.
        return -1;
    }
    T v = 0;
    int result = 0;
    for (uint32_t k = 0; k < sizeof(T); ++k) {
        // A negative result marks an address outside every range; a value above 0xFF marks a byte
        // taken from a pending edit.
        const int byte = m.readByte(addr + k);
        if (byte < 0) {
            // On failure *value is left untouched.
            return -1;
        }
        if (byte > 0xFF) {
            result = 1;
        }
        // Byte k lands k bytes up: reading 0x34 at addr and 0x12 at addr + 1 into a uint16_t gives
        // 0x1234.
        v |= static_cast<T>(static_cast<T>(byte & 0xFF) << (8 * k));
    }
    *value = v;
    return result;
}

template <typename T>
void writeLittle(void* ctx, uint32_t addr, T value)
{
    // The lowest byte goes to addr: 0x1234 becomes an edit of 0x34 at addr and one of 0x12 at addr
    // + 1; addr + k wraps at 2^32.
    for (uint32_t k = 0; k < sizeof(T); ++k) {
        MEMAREA_AddEdit(image(ctx), addr + k, static_cast<uint8_t>(value >> (8 * k)));
    }
}

void status(void* ctx, uint8_t out[2])
{
    out[0] = 0;
    // The second byte is 1 while the change count is nonzero.
    out[1] = MEMAREA_GetChangeCount(image(ctx)) != 0 ? 1 : 0;
}

// Positional initialisation: the entries must follow the declaration order of MemAccessTable's
// fields.
const MemAccessTable kTable = {
    [](void* ctx) { return MEMAREA_GetFirstAddr(image(ctx)); },
    [](void* ctx) { return MEMAREA_GetLastAddr(image(ctx)); },
    readLittle<uint8_t>,
    readLittle<uint16_t>,
    readLittle<uint32_t>,
    writeLittle<uint8_t>,
    writeLittle<uint16_t>,
    writeLittle<uint32_t>,
    [](void* ctx) { MEMAREA_UndoEdit(image(ctx)); },
    [](void* ctx, uint32_t addr) { MEMAREA_RevertEdits(image(ctx), addr); },
    nullptr,
    nullptr,
    nullptr,
    [](void* ctx) { MEMAREA_Delete(static_cast<memarea*>(ctx)); },
    nullptr,
    status,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// One table serves every image; the context pointer chooses the image.
const MemAccessTable& MEMAREA_AccessTable()
{
    return kTable;
}

bool MEMAREA_IsAccessTable(const MemAccessTable* table)
{
    return table == &kTable;
}
