/*
 * Keeps the bytes of one range, either inside the object for up to kInlineBytes bytes or in a
 * malloc'd buffer that has spare room in front of and behind the data. A range that only reserves
 * addresses has no bytes at all. Growth at either end uses the spare room when it suffices and
 * otherwise reallocates to grownCapacity. Joining pours one range's bytes into the other and
 * resets the donor, and splitting copies whichever side is smaller. Allocation failures throw
 * std::bad_alloc.
 */
#include "MemRange.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The heap capacity is held in a uint32_t, so no buffer may exceed this.
constexpr uint64_t kMaxCapacity = std::numeric_limits<uint32_t>::max();

// Room for need bytes and half as much again, so that a range growing one
// record at a time is copied a bounded number of times per byte.
uint64_t grownCapacity(uint64_t need)
{
    if (need > kMaxCapacity) {
        throw std::bad_alloc();
    }
    // For 100 bytes needed this gives 100 + 50 + 16 = 166.
    return std::min(need + need / 2 + 16, kMaxCapacity);
}

// malloc rather than new, since buffers are later resized with realloc and released with free.
uint8_t* allocate(uint64_t size)
{
    auto* buffer = static_cast<uint8_t*>(std::malloc(size));
    if (!buffer) {
        throw std::bad_alloc();
    }
    return buffer;
}

}  // namespace

void ByteSource::copyTo(uint8_t* to, uint64_t size) const
{
    if (data) {
        std::memcpy(to, data, size);
    } else {
        std::memset(to, fill, size);
    }
}

// span_ holds size - 1 so that a size of 2^32 fits; the size must be at least 1.
MemRange::MemRange(uint32_t first, uint64_t size, bool storage, const ByteSource& source)
    : start(first), span_(static_cast<uint32_t>(size - 1))
{
    if (!storage) {
        return;
    }
    if (size <= kInlineBytes) {
        kind_ = Kind::Inline;
    } else {
        // A range of 2^32 bytes can only be reserved; with storage it throws.
        if (size > kMaxCapacity) {
            throw std::bad_alloc();
        }
        // The new buffer has no spare room at either end.
        store_.heap = {0, static_cast<uint32_t>(size), allocate(size)};
        kind_ = Kind::Heap;
    }
    source.copyTo(data(), size);
}

void MemRange::moveToHeap(uint64_t capacity, uint64_t front)
{
    uint8_t* buffer = allocate(capacity);
    // The bytes are copied before freeHeap, which releases the old buffer only when it was a heap
    // buffer.
    std::memcpy(buffer + front, data(), size());
    freeHeap();
    store_.heap = {static_cast<uint32_t>(front), static_cast<uint32_t>(capacity), buffer};
    kind_ = Kind::Heap;
}

void MemRange::append(uint64_t size, const ByteSource& source)
{
    const uint64_t old = this->size();
    if (kind_ == Kind::Inline && old + size > kInlineBytes) {
        moveToHeap(grownCapacity(old + size), 0);
    } else if (kind_ == Kind::Heap && spareBack() < size) {
        const uint64_t capacity = grownCapacity(store_.heap.front + old + size);
        auto* grown = static_cast<uint8_t*>(std::realloc(store_.heap.buffer, capacity));
        if (!grown) {
            // A failed realloc leaves the old buffer and the range unchanged.
            throw std::bad_alloc();
        }
        store_.heap.buffer = grown;
        store_.heap.capacity = static_cast<uint32_t>(capacity);
    }
    // A reserved range only extends its span.
    if (hasStorage()) {
        source.copyTo(data() + old, size);
    }
    span_ = static_cast<uint32_t>(span_ + size);
}

void MemRange::prepend(uint64_t size, const ByteSource& source)
{
    const uint64_t old = this->size();
    // Still fitting inline, the old bytes shift up to make room at the start.
    if (kind_ == Kind::Inline && old + size <= kInlineBytes) {
        std::memmove(store_.bytes + size, store_.bytes, old);
    } else if (hasStorage()) {
        if (kind_ == Kind::Inline || store_.heap.front < size) {
            // The new buffer keeps the spare room behind and puts the growth in front.
            const uint64_t back = kind_ == Kind::Heap ? spareBack() : 0;
            const uint64_t capacity = grownCapacity(old + size + back);
            // Inline 10 bytes plus 10 in front: capacity grownCapacity(20) = 46, data placed at
            // 36, so after the front moves down by 10 it starts at 26.
            moveToHeap(capacity, capacity - back - old);
        }
        store_.heap.front = static_cast<uint32_t>(store_.heap.front - size);
    }
    if (hasStorage()) {
        source.copyTo(data(), size);
    }
    start = static_cast<uint32_t>(start - size);
    span_ = static_cast<uint32_t>(span_ + size);
}

void MemRange::appendRange(MemRange&& next)
{
    // A reserved neighbour adds fill bytes to a range with storage.
    append(next.size(), ByteSource{next.hasStorage() ? next.data() : nullptr});
    // Assigning an empty range frees next's heap buffer and leaves it reserved.
    next = MemRange();
}

void MemRange::prependRange(MemRange&& previous)
{
    prepend(previous.size(), ByteSource{previous.hasStorage() ? previous.data() : nullptr});
    previous = MemRange();
}

void MemRange::dropFront(uint64_t size)
{
    if (kind_ == Kind::Inline) {
        // Inline bytes shift down; a heap range only advances its front, keeping the buffer; a
        // reserved range only moves start.
        std::memmove(store_.bytes, store_.bytes + size, this->size() - size);
    } else if (kind_ == Kind::Heap) {
        store_.heap.front = static_cast<uint32_t>(store_.heap.front + size);
    }
    start = static_cast<uint32_t>(start + size);
    span_ = static_cast<uint32_t>(span_ - size);
}

void MemRange::dropBack(uint64_t size)
{
    span_ = static_cast<uint32_t>(span_ - size);
    // Storage more than half unused goes back.
    const uint64_t used = kind_ == Kind::Heap ? store_.heap.front + this->size() : 0;
    // used counts the front room as well: capacity 200 with front plus data 90 shrinks to 90; a
    // failed realloc keeps the larger buffer.
    if (kind_ == Kind::Heap && store_.heap.capacity / 2 > used) {
        if (auto* shrunk = static_cast<uint8_t*>(std::realloc(store_.heap.buffer, used))) {
            store_.heap.buffer = shrunk;
            store_.heap.capacity = static_cast<uint32_t>(used);
        }
    }
}

MemRange MemRange::splitAt(uint64_t offset)
{
    const uint64_t upperSize = size() - offset;
    // Unless this is a heap range whose upper part is the larger, the upper part is copied out and
    // this range trimmed.
    if (kind_ != Kind::Heap || upperSize <= offset) {
        MemRange upper(static_cast<uint32_t>(start + offset), upperSize, hasStorage(),
                       ByteSource{hasStorage() ? data() + offset : nullptr});
        dropBack(upperSize);
        return upper;
    }
    // The lower part is the smaller one: it moves to storage of its own.
    MemRange lower(start, offset, true, ByteSource{data()});
    // The move leaves *this reserved, so the assignment below does not free the buffer that upper
    // now owns.
    MemRange upper = std::move(*this);
    upper.dropFront(offset);
    *this = std::move(lower);
    return upper;
}
