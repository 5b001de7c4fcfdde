// One contiguous range of a memory image: its addresses and, unless it only
// reserves them, its bytes. Up to 16 bytes live inside the range itself;
// more sit in a buffer of their own that grows geometrically at either end,
// so that appending, prepending and joining with a neighbour cost time in
// proportion to the bytes added. A range costs 32 bytes plus, above 16,
// its buffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

// Where new bytes come from: a copy of data, or fill when data is null.
struct ByteSource {
    const uint8_t* data = nullptr;
    uint8_t fill = 0xFF;

    void copyTo(uint8_t* to, uint64_t size) const;
};

class MemRange {
public:
    static constexpr uint32_t kInlineBytes = 16;

    uint32_t start = 0;

    MemRange() = default;
    // size bytes from start (1 to 2^32); with storage, filled from source.
    MemRange(uint32_t start, uint64_t size, bool storage, const ByteSource& source = {});
    // Inline: leaves of ranges shift them about a lot.
    MemRange(MemRange&& other) noexcept
        : start(other.start), span_(other.span_), kind_(std::exchange(other.kind_, Kind::Reserved)),
          store_(other.store_)
    {
    }
    MemRange& operator=(MemRange&& other) noexcept
    {
        if (this != &other) {
            freeHeap();
            start = other.start;
            span_ = other.span_;
            kind_ = std::exchange(other.kind_, Kind::Reserved);
            store_ = other.store_;
        }
        return *this;
    }
    ~MemRange() { freeHeap(); }

    // start may be moved freely; the size stays. end() passes 2^32 for a
    // range that a move carried across the top of the address space.
    uint64_t size() const { return uint64_t{span_} + 1; }
    uint64_t end() const { return start + size(); }
    bool holds(uint64_t addr) const { return addr >= start && addr < end(); }

    // A range without storage only reserves its addresses.
    bool hasStorage() const { return kind_ != Kind::Reserved; }
    uint8_t* data() { return kind_ == Kind::Inline ? store_.bytes : store_.heap.buffer + store_.heap.front; }
    const uint8_t* data() const { return const_cast<MemRange*>(this)->data(); }

    // Grow by size bytes behind the end / in front of the start (start moves down).
    void append(uint64_t size, const ByteSource& source);
    void prepend(uint64_t size, const ByteSource& source);
    // Take over the bytes of the range that follows directly (left empty).
    void appendRange(MemRange&& next);
    // Take over the bytes of the range that precedes directly (left empty).
    void prependRange(MemRange&& previous);

    // Shorten by size bytes at the start (start moves up) / at the end.
    void dropFront(uint64_t size);
    void dropBack(uint64_t size);
    // Cuts the range at offset and returns the part from there on; the
    // smaller part is the one copied.
    MemRange splitAt(uint64_t offset);

private:
    enum class Kind : uint8_t { Reserved, Inline, Heap };
    struct Heap {
        uint32_t front;     // unused bytes in front of the data
        uint32_t capacity;  // bytes of the buffer
        uint8_t* buffer;
    };
    union Store {
        uint8_t bytes[kInlineBytes];
        Heap heap;
    };

    void freeHeap()
    {
        if (kind_ == Kind::Heap) {
            std::free(store_.heap.buffer);
        }
    }
    uint64_t spareBack() const { return uint64_t{store_.heap.capacity} - store_.heap.front - size(); }
    // Puts the bytes into a new buffer of capacity bytes, front bytes from its start.
    void moveToHeap(uint64_t capacity, uint64_t front);

    uint32_t span_ = 0;  // size - 1 (the size reaches 2^32)
    Kind kind_ = Kind::Reserved;
    Store store_{};
};
