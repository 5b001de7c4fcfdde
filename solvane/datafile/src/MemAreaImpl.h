// The memory image's representation, shared by the modules of this library
// that work on an image under its lock (the file readers and writers).
#pragma once

#include "datafile/MemArea.h"

#include "RangeList.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct PendingEdit {
    uint32_t addr;
    uint8_t value;
};

struct memarea {
    static constexpr std::chrono::seconds kLockWait{10};
    static constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

    // Ranges by start address, never overlapping; walks by index resume
    // from the cursor.
    using Ranges = RangeList;

    std::timed_mutex lock;
    Ranges ranges;
    uint32_t changeCount = 1;
    std::vector<PendingEdit> edits;  // in the order made

    // All members below expect the lock to be held.

    // Where bytes come from when a range is added.
    struct Source {
        const uint8_t* data = nullptr;  // nullptr: every byte is fill
        uint8_t fill = 0xFF;
        bool reserve = false;  // no storage at all

        ByteSource bytes() const { return {data, fill}; }
    };
    int add(uint32_t addr, uint64_t size, const Source& source);
    void deleteRange(uint32_t first, uint32_t last);
    void relocate(uint32_t offset);
    void writeByte(uint32_t addr, uint8_t value);
    void commitEdits();

    // The range holding addr, or ranges.end().
    Ranges::iterator find(uint32_t addr);
    // The first range that ends after addr, or ranges.end().
    Ranges::iterator firstEndingAfter(uint64_t addr);
    Ranges::const_iterator firstEndingAfter(uint64_t addr) const;
    // The index-th range; sequential walks resume from the cursor.
    const MemRange* rangeAt(size_t index);
    int readByte(uint32_t addr);
    uint64_t numBytes() const;

    uint32_t getData(const MemBlockRequest& request, std::span<uint8_t> outData, std::span<uint8_t> outPresent,
                     uint32_t& outStart);

private:
    // Joins a range with the one that follows it directly.
    void joinWithNext(Ranges::iterator range);

    // Index walk position; reset by every change of layout.
    size_t cursorIndex_ = 0;
    Ranges::const_iterator cursor_{};
    bool cursorValid_ = false;
};

// Scoped hold of an image's lock, bounded by the image's lock wait.
class MemAreaLock {
public:
    explicit MemAreaLock(memarea& image) : lock_(image.lock, memarea::kLockWait) {}
    explicit operator bool() const { return lock_.owns_lock(); }

private:
    std::unique_lock<std::timed_mutex> lock_;
};
