/*
 * Keeps the enable, pending, active and priority state of each exception in a vector indexed by
 * exception number, and picks the exception the core should take. Level-sensitive lines feed the
 * pending state: a rising edge pends, and clearing pending or active pends again while the line
 * stays asserted. Preemption compares group priorities, which PRIGROUP derives, against the
 * execution priority that comes from the active exceptions and the masking registers.
 */
#include "Nvic.h"

#include <algorithm>

namespace ventrix::sim {

// Only the top implemented bits of a priority field are kept: 3 bits give 0xFF00 >> 3 = 0x1FE0,
// which truncates to the mask 0xE0; ARMv6-M always gets 0xC0.
Nvic::Nvic(bool v7m, unsigned irqLines, unsigned priorityBits)
    : v7m_(v7m), irqLines_(irqLines),
      priorityMask_(static_cast<uint8_t>(0xFF00u >> (v7m ? std::clamp(priorityBits, 3u, 8u) : 2u))),
      state_(kFirstIrq + irqLines)
{
    reset();
}

void Nvic::reset()
{
    // Line levels survive reset, and the loop below pends each asserted line again at once.
    for (auto& s : state_)
        s = State{false, false, false, s.line, 0};
    for (int n : {kNmi, kHardFault, kSvCall, kPendSv, kSysTick})
        state_[n].enabled = true;
    if (v7m_)
        state_[kDebugMonitor].enabled = true;
    prigroup_ = 0;
    for (unsigned line = 0; line < irqLines_; ++line)
        if (state_[kFirstIrq + line].line)
            state_[kFirstIrq + line].pending = true;
}

bool Nvic::exists(int n) const
{
    if (n < kNmi || n >= numExceptions())
        return false;
    switch (n) {
    case kMemManage:
    case kBusFault:
    case kUsageFault:
    case kDebugMonitor: return v7m_;
    // Numbers 7 to 10 and 13 are reserved and have no state.
    case 7:
    case 8:
    case 9:
    case 10:
    case 13: return false;
    default: return true;
    }
}

void Nvic::setEnabled(int n, bool on)
{
    if (exists(n))
        state_[n].enabled = on;
}

void Nvic::setPending(int n, bool on)
{
    if (!exists(n))
        return;
    state_[n].pending = on || state_[n].line;
}

void Nvic::setActive(int n, bool on)
{
    if (!exists(n))
        return;
    state_[n].active = on;
    // A level-sensitive interrupt whose line is still asserted pends again.
    if (!on && n >= kFirstIrq && state_[n].line)
        state_[n].pending = true;
}

void Nvic::acknowledge(int n)
{
    if (!exists(n))
        return;
    state_[n].pending = false;
    state_[n].active = true;
}

int Nvic::activeCount() const
{
    return static_cast<int>(std::count_if(state_.begin(), state_.end(), [](const State& s) { return s.active; }));
}

bool Nvic::priorityConfigurable(int n) const
{
    return exists(n) && n > kHardFault;
}

int Nvic::priority(int n) const
{
    switch (n) {
    case kReset: return -3;
    case kNmi: return -2;
    case kHardFault: return -1;
    default: return priorityField(n);
    }
}

void Nvic::setPriorityField(int n, uint8_t value)
{
    if (priorityConfigurable(n))
        state_[n].priority = value & priorityMask_;
}

int Nvic::groupPriority(int priority) const
{
    if (priority < 0 || !v7m_)
        return priority;
    // The subpriority takes the low PRIGROUP+1 bits. PRIGROUP 4 groups by 32, so priority 0x50
    // (80) has group priority 0x40 (64). ARMv6-M has no subpriority.
    const int groupValue = 2 << prigroup_;
    return priority - priority % groupValue;
}

int Nvic::executionPriority(bool primask, uint8_t basepri, bool faultmask) const
{
    return std::min(activePriority(), boostPriority(primask, basepri, faultmask));
}

int Nvic::activePriority() const
{
    int highest = kNoPriority;
    // Index 0 is never an exception. With nothing active the result is kNoPriority.
    for (int n = 1; n < numExceptions(); ++n)
        if (state_[n].active)
            highest = std::min(highest, groupPriority(priority(n)));
    return highest;
}

int Nvic::boostPriority(bool primask, uint8_t basepri, bool faultmask) const
{
    if (v7m_ && faultmask)
        return -1;
    if (primask)
        return 0;
    // A BASEPRI of 0, or one with only unimplemented bits set, does not mask.
    if (v7m_ && (basepri & priorityMask_) != 0)
        return groupPriority(basepri & priorityMask_);
    return kNoPriority;
}

int Nvic::highestPending(bool maskInts) const
{
    int best = 0;
    // Full priorities are compared with a strict less-than, so among equals the lower exception
    // number wins.
    for (int n = kNmi; n < numExceptions(); ++n) {
        const State& s = state_[n];
        if (!s.pending || !s.enabled)
            continue;
        if (maskInts && (n == kPendSv || n == kSysTick || n >= kFirstIrq))
            continue;
        if (best == 0 || priority(n) < priority(best))
            best = n;
    }
    return best;
}

int Nvic::exceptionToTake(int executionPriority, bool maskInts) const
{
    const int n = highestPending(maskInts);
    // Preemption needs a strictly lower group priority. An exception whose group priority equals
    // the execution priority waits.
    return n != 0 && groupPriority(priority(n)) < executionPriority ? n : 0;
}

void Nvic::setLine(unsigned line, bool asserted)
{
    if (line >= irqLines_)
        return;
    State& s = state_[kFirstIrq + line];
    // Only a rising edge pends here; a held line pends again through setPending and setActive.
    if (asserted && !s.line)
        s.pending = true;
    s.line = asserted;
}

}  // namespace ventrix::sim
