// The SysTick timer of ARMv6-M and ARMv7-M (ARMv7-M ARM B3.3): a 24-bit
// counter that counts down on the processor clock, reloads from SYST_RVR the
// cycle after it reached 0, and then sets COUNTFLAG and, with TICKINT, pends
// the SysTick exception. It counts the core's cycles, so it stands still
// while the core is halted, as the architecture requires.
//
// Choices the architecture leaves to the implementation: there is no
// external reference clock (CLKSOURCE reads 1, SYST_CALIB.NOREF is 1) and no
// calibration value (SYST_CALIB.SKEW 1, TENMS 0). A debugger's read of
// SYST_CSR leaves COUNTFLAG set; a read by software clears it.
#pragma once

#include <cstdint>

namespace ventrix::sim {

class SysTick {
public:
    static constexpr uint32_t kCsrEnable = 1u << 0, kCsrTickInt = 1u << 1, kCsrClkSource = 1u << 2,
                              kCsrCountFlag = 1u << 16;
    static constexpr uint32_t kCalib = 0xC0000000u;  // NOREF, SKEW, TENMS 0
    static constexpr uint64_t kNever = ~0ull;

    void reset();

    // The registers at cycle `now`. Call update(now) first: the reads and
    // writes do not count the times the counter reached 0.
    uint32_t readCsr(bool bySoftware);
    void writeCsr(uint64_t now, uint32_t value);
    uint32_t readRvr() const { return reload_; }
    void writeRvr(uint64_t now, uint32_t value);
    uint32_t readCvr(uint64_t now) const;
    void writeCvr(uint64_t now);

    // Brings the timer to `now`: true when the counter reached 0 since the
    // last update while TICKINT was set (the SysTick exception pends).
    bool update(uint64_t now);
    bool enabled() const { return enabled_; }
    // Cycle at which the counter next reaches 0 with TICKINT set; kNever when it will not.
    uint64_t nextInterrupt() const;

private:
    // Cycle at which the counter next reaches 0 after `after`, kNever when never.
    uint64_t nextZeroAfter(uint64_t after) const;
    uint64_t period() const { return uint64_t{reload_} + 1; }

    bool enabled_ = false, tickInt_ = false, countFlag_ = false;
    uint32_t reload_ = 0;
    // The counter held `value_` at cycle `since_` (while enabled; frozen otherwise).
    uint32_t value_ = 0;
    uint64_t since_ = 0;
    uint64_t updated_ = 0;  // cycle of the last update
};

}  // namespace ventrix::sim
