// The command state machine of a chip, on top of its array and clock.
#pragma once

#include "FlashArray.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ventrix::sim::devices {

// The data cycles of a write-buffer program: a count (units - 1), then that many
// loads, all in the sector named when the load began. A unit loaded twice takes
// the value loaded last; every load counts.
class BufferLoad {
public:
    using Writes = std::vector<std::pair<uint32_t, uint16_t>>;

    // Page-aligned (AMD): every load lies in the buffer-sized, aligned page of
    // the first. Otherwise (Intel) the loads lie within one buffer's length from
    // the first, which may start anywhere.
    BufferLoad(const FlashArray& array, bool pageAligned)
        : array_(array), capacity_(array.config().writeBufferBytes / array.config().unitBytes()),
          pageAligned_(pageAligned)
    {
    }

    bool available() const { return capacity_ > 0; }
    void begin(uint32_t sector) { sector_ = sector, left_ = 0, writes_.clear(); }
    bool inSector(uint32_t unit) const { return array_.sectorOf(unit) == sector_; }
    // Each returns false when the cycle breaks the rules.
    bool count(uint32_t unit, uint16_t value)
    {
        left_ = uint32_t{value} + 1;
        return inSector(unit) && left_ <= capacity_;
    }
    bool load(uint32_t unit, uint16_t value)
    {
        if (!inSector(unit) || !inSpan(unit))
            return false;
        auto same = std::find_if(writes_.begin(), writes_.end(), [&](const auto& w) { return w.first == unit; });
        if (same != writes_.end())
            same->second = value;
        else
            writes_.emplace_back(unit, value);
        --left_;
        return true;
    }
    bool complete() const { return left_ == 0; }
    const Writes& writes() const { return writes_; }
    // Whether the loads touch two aligned buffer pages (such a program takes longer).
    bool crossesPage() const
    {
        return std::any_of(writes_.begin(), writes_.end(),
                           [&](const auto& w) { return w.first / capacity_ != writes_.front().first / capacity_; });
    }

private:
    bool inSpan(uint32_t unit) const
    {
        if (writes_.empty())
            return true;
        const uint32_t first = writes_.front().first;
        return pageAligned_ ? unit / capacity_ == first / capacity_ : unit >= first && unit - first < capacity_;
    }

    const FlashArray& array_;
    uint32_t capacity_;  // in units
    bool pageAligned_;
    uint32_t sector_ = 0, left_ = 0;
    Writes writes_;
};

class CommandEngine {
public:
    CommandEngine(FlashArray& array, const uint64_t& clock) : array_(array), clock_(clock) {}
    virtual ~CommandEngine() = default;

    virtual uint16_t read(uint32_t unit) = 0;
    virtual void write(uint32_t unit, uint16_t value) = 0;
    virtual bool busy() const = 0;
    // Whether every read returns array data without side effects (read-array mode).
    virtual bool readsArray() const = 0;
    // Nanoseconds until what reads return changes by itself (the running
    // operation ends or passes a stage); kNever when nothing runs.
    static constexpr uint64_t kNever = ~0ull;
    virtual uint64_t nsUntilChange() const = 0;
    virtual void reset() = 0;
    // Ends the running operation once its time is up.
    virtual void settle() = 0;

protected:
    uint64_t now() const { return clock_; }
    uint64_t nsUntil(uint64_t at) const { return at > now() ? at - now() : 0; }
    const FlashTimings& timings() const { return array_.timings(); }
    // The duration of an operation that succeeds or runs into the time limit.
    static uint64_t duration(const OpTime& t, bool fails) { return fails ? t.maxNs : t.typicalNs; }
    // The CFI query byte at a query address (0 where the table has none).
    uint8_t cfiByte(uint32_t query) const
    {
        const auto& table = array_.config().cfi;
        return query >= 0x10 && query - 0x10 < table.size() ? table[query - 0x10] : 0;
    }
    bool hasCfi() const { return !array_.config().cfi.empty(); }

    FlashArray& array_;

private:
    const uint64_t& clock_;
};

std::unique_ptr<CommandEngine> makeAmdEngine(FlashArray& array, const uint64_t& clock);
std::unique_ptr<CommandEngine> makeIntelEngine(FlashArray& array, const uint64_t& clock);

}  // namespace ventrix::sim::devices
