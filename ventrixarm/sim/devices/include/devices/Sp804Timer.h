// The ARM SP804 dual timer (ARM DDI 0271, "ARM Dual-Timer Module"): two
// 32/16-bit down counters on the timer clock with a prescaler of 1, 16 or 256,
// free-running, periodic or one-shot, each with an interrupt status and mask;
// the device's one interrupt request is TIMINTC, both timers' masked
// interrupts ORed together.
//
// Board-file entry of kind "sp804-timer":
//   {"name": "timer", "kind": "sp804-timer", "base": "0x101E2000", "clockHz": 1000000,
//    "interrupt": {"controller": "vic", "line": 4}}
//   "clockHz"   the frequency of TIMCLK (default 1 MHz)
//
// Choices where the TRM leaves room: the reserved prescale setting 11 divides
// by 256 as 10 does; in 16-bit mode the Value register reads the 16-bit
// counter with the upper half 0; the timers run on while the core is halted.
#pragma once

#include "devices/BusLanes.h"
#include "devices/DownCounter.h"
#include "devices/TickRate.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <memory>
#include <string>

namespace ventrix::sim::devices {

class Sp804Timer : public WordRegisterDevice {
public:
    static std::unique_ptr<Sp804Timer> create(const nlohmann::json& entry, Endian endian, std::string& error);
    Sp804Timer(uint64_t clockHz, Endian endian);

    uint32_t size() const override { return 0x1000; }
    void advance(uint64_t ns) override;
    uint64_t nsUntilEvent() const override;
    void reset() override;
    bool connectInterrupt(const InterruptLine& line) override;

private:
    struct Timer {
        DownCounter counter{0xFFFFFFFF};
        uint32_t load = 0, control = 0;
        uint64_t prescaled = 0;  // ticks counted towards the next prescaled tick
        bool raw = false;        // RIS
        unsigned divider() const;
        bool enabled() const;
        bool masked() const;  // MIS
        void configure();     // applies the control register to the counter
        void count(uint64_t ticks);
        uint64_t ticksToEvent() const;
    };
    uint32_t readWord(uint32_t offset) override;
    void writeWord(uint32_t offset, uint32_t value) override;
    void updateLine();

    TickRate clock_;  // nanoseconds to timer clock ticks
    std::array<Timer, 2> timers_;
    InterruptLine line_;
};

}  // namespace ventrix::sim::devices
