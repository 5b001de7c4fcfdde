#include "SysTick.h"

namespace ventrix::sim {
namespace {

constexpr uint32_t kCounterMask = 0x00FFFFFFu;

}  // namespace

void SysTick::reset()
{
    *this = SysTick{};
}

// The counter reaches 0 at `first`, then every period while SYST_RVR is not
// 0. A value of 0 at `since_` (written, or just reached) reloads on the next
// cycle and is no event itself.
uint64_t SysTick::nextZeroAfter(uint64_t after) const
{
    if (!enabled_)
        return kNever;
    const uint64_t first = since_ + (value_ != 0 ? value_ : period());
    if (value_ == 0 && reload_ == 0)
        return kNever;  // stays at 0
    if (after < first)
        return first;
    if (reload_ == 0)
        return kNever;
    return first + ((after - first) / period() + 1) * period();
}

uint32_t SysTick::readCvr(uint64_t now) const
{
    if (!enabled_ || now == since_)
        return value_;
    const uint64_t first = since_ + (value_ != 0 ? value_ : period());
    if (now < first)
        return value_ != 0 ? static_cast<uint32_t>(value_ - (now - since_))
                           : static_cast<uint32_t>(reload_ - (now - since_ - 1));
    if (reload_ == 0)
        return 0;
    const uint64_t into = (now - first) % period();
    return into == 0 ? 0 : static_cast<uint32_t>(period() - into);
}

bool SysTick::update(uint64_t now)
{
    bool pend = false;
    if (now > updated_ && nextZeroAfter(updated_) <= now) {
        countFlag_ = true;
        pend = tickInt_;
    }
    updated_ = now;
    return pend;
}

uint64_t SysTick::nextInterrupt() const
{
    return tickInt_ ? nextZeroAfter(updated_) : kNever;
}

uint32_t SysTick::readCsr(bool bySoftware)
{
    const uint32_t v =
        (enabled_ ? kCsrEnable : 0) | (tickInt_ ? kCsrTickInt : 0) | kCsrClkSource | (countFlag_ ? kCsrCountFlag : 0);
    if (bySoftware)
        countFlag_ = false;
    return v;
}

void SysTick::writeCsr(uint64_t now, uint32_t value)
{
    const bool enable = (value & kCsrEnable) != 0;
    if (enable != enabled_) {
        value_ = readCvr(now);  // frozen while disabled, counting on from here when enabled
        since_ = now;
    }
    enabled_ = enable;
    tickInt_ = (value & kCsrTickInt) != 0;
}

// A new reload value takes effect when the counter next reloads.
void SysTick::writeRvr(uint64_t now, uint32_t value)
{
    value_ = readCvr(now);
    since_ = now;
    reload_ = value & kCounterMask;
}

void SysTick::writeCvr(uint64_t now)
{
    value_ = 0;
    since_ = now;
    countFlag_ = false;
}

}  // namespace ventrix::sim
