// A programmable interrupt timer (PIT) of the ColdFire MCF5282 (MCF5282
// User's Manual, chapter "Programmable Interrupt Timer Modules"): a 16-bit
// down counter on the PIT clock (the system clock / 2) through a prescaler of
// 2^PRE; at 0x0000 it sets PIF and reloads PMR (RLD) or rolls over to 0xFFFF;
// PIF with PIE requests an interrupt. PIT0 sits at IPSBAR + 0x150000.
//
// Board-file entry of kind "coldfire-pit":
//   {"name": "pit0", "kind": "coldfire-pit", "base": "0x40150000", "clockHz": 40000000,
//    "interrupt": {"controller": "intc0", "line": 55}}
//   "clockHz"   the PIT clock, the system clock / 2 (default 40 MHz)
//
// Choices where the manual leaves room: setting EN loads the counter from
// PMR; PCSR.HALTED and DOZE are kept but the counter runs on while the core
// is halted.
#pragma once

#include "devices/BusDevice.h"
#include "devices/DownCounter.h"
#include "devices/TickRate.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace ventrix::sim::devices {

class ColdFirePit : public BusDevice {
public:
    static std::unique_ptr<ColdFirePit> create(const nlohmann::json& entry, Endian endian, std::string& error);
    explicit ColdFirePit(uint64_t clockHz);

    uint32_t size() const override { return 0x1000; }
    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, unsigned bytes, uint32_t value) override;
    void advance(uint64_t ns) override;
    uint64_t nsUntilEvent() const override;
    void reset() override;
    bool connectInterrupt(const InterruptLine& line) override;

private:
    uint32_t divider() const { return 1u << ((pcsr_ >> 8) & 0xF); }
    uint16_t readHalf(uint32_t offset) const;
    void writeHalf(uint32_t offset, uint16_t value, uint16_t mask);
    void configure();

    TickRate clock_;  // nanoseconds to timer clock ticks
    DownCounter counter_{0xFFFF};
    uint16_t pcsr_ = 0, pmr_ = 0xFFFF;
    uint64_t prescaled_ = 0;
    InterruptLine line_;
};

}  // namespace ventrix::sim::devices
