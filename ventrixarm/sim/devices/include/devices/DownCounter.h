// A down counter as the timer models have one.
#pragma once

#include <cstdint>

namespace ventrix::sim::devices {

// A down counter: it counts on the ticks it is given and reaches 0, which is
// its event; on the next tick it reloads, wraps to its maximum, or stays at 0.
class DownCounter {
public:
    enum class AtZero { Reload, Wrap, Stop };
    static constexpr uint64_t kNever = ~0ull;

    explicit DownCounter(uint32_t max) : max_(max), value_(max) {}

    uint32_t value() const { return value_; }
    void load(uint32_t value) { value_ = value & max_; }
    void setReload(uint32_t reload) { reload_ = reload & max_; }
    void setMax(uint32_t max)
    {
        max_ = max;
        value_ &= max;
        reload_ &= max;
    }
    void setAtZero(AtZero mode) { atZero_ = mode; }

    // Ticks until the counter next reaches 0; kNever when it stays at 0.
    uint64_t ticksToZero() const
    {
        if (value_ != 0)
            return value_;
        if (atZero_ == AtZero::Stop)
            return kNever;
        const uint32_t next = atZero_ == AtZero::Reload ? reload_ : max_;
        return uint64_t{next} + 1;
    }

    // Counts `ticks`: true when it reached 0 meanwhile.
    bool count(uint64_t ticks)
    {
        const uint64_t first = ticksToZero();
        if (first == kNever || ticks < first) {
            if (first != kNever && ticks > 0)
                value_ =
                    value_ != 0 ? static_cast<uint32_t>(value_ - ticks) : next() - static_cast<uint32_t>(ticks - 1);
            return false;
        }
        // At 0 after `first` ticks; from there every period.
        const uint64_t after = ticks - first;
        const uint64_t period = atZero_ == AtZero::Stop ? kNever : uint64_t{next()} + 1;
        value_ = 0;
        if (period != kNever && after % period != 0)
            value_ = static_cast<uint32_t>(period - after % period);
        return true;
    }

private:
    uint32_t next() const { return atZero_ == AtZero::Reload ? reload_ : max_; }

    uint32_t max_;
    uint32_t value_;
    uint32_t reload_ = 0;
    AtZero atZero_ = AtZero::Wrap;
};

}  // namespace ventrix::sim::devices
