// Counts of one clock turned into counts of another at a fixed ratio, without
// drift: the board's nanoseconds into a timer's ticks, a core's cycles into
// the board's nanoseconds.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ventrix::sim::devices {

class TickRate {
public:
    // `out` counts for every `in` counts.
    TickRate(uint64_t out, uint64_t in) : out_(out), in_(in ? in : 1) {}

    // The counts out for the next `counts` in.
    uint64_t convert(uint64_t counts)
    {
        uint64_t narrow = 0;  // most conversions fit 64 bits, whose division is far cheaper
        if (!__builtin_mul_overflow(counts, out_, &narrow) && !__builtin_add_overflow(narrow, remainder_, &narrow)) {
            remainder_ = narrow % in_;
            return narrow / in_;
        }
        const Wide total = static_cast<Wide>(counts) * out_ + remainder_;
        remainder_ = static_cast<uint64_t>(total % in_);
        return static_cast<uint64_t>(total / in_);
    }
    // Counts in until `counts` more are out (at least 1), saturating.
    uint64_t inputFor(uint64_t counts) const
    {
        if (out_ == 0)
            return kSaturated;
        const Wide needed = static_cast<Wide>(counts) * in_;
        const Wide in = needed > remainder_ ? (needed - remainder_ + out_ - 1) / out_ : 0;
        return static_cast<uint64_t>(std::clamp<Wide>(in, 1, kSaturated));
    }
    void reset() { remainder_ = 0; }

    static constexpr uint64_t kSaturated = ~uint64_t{0} - 1;

private:
    __extension__ typedef unsigned __int128 Wide;
    uint64_t out_, in_;
    uint64_t remainder_ = 0;  // of the last conversion, in counts out times in
};

}  // namespace ventrix::sim::devices
