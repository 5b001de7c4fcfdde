// The interrupt controller INTC0 of the ColdFire MCF5282 (MCF5282 User's
// Manual, chapter "Interrupt Controller Modules"): 63 level-sensitive sources,
// each with an interrupt level and priority in its ICR, masked by IMR (and
// MASKALL), forced by INTFRC; it requests the highest level pending at the
// core and answers the core's acknowledge cycle with the vector 64 + source
// of the highest-priority source of that level. It sits at IPSBAR + 0xC00.
//
// Board-file entry of kind "coldfire-intc":
//   {"name": "intc0", "kind": "coldfire-intc", "base": "0x40000C00"}
// Other devices wire their requests to it with
//   "interrupt": {"controller": "intc0", "line": <1-63>}  (the MCF5282's PIT0 is source 55)
//
// Choices where the manual leaves room: sources with equal level and
// priority are served lowest number first; an ICR level of 0 never
// interrupts; the software IACK registers do not clear anything.
#pragma once

#include "devices/BusDevice.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <memory>
#include <string>

namespace ventrix::sim::devices {

class ColdFireIntc : public BusDevice, public InterruptInputs {
public:
    static std::unique_ptr<ColdFireIntc> create(const nlohmann::json& entry, Endian endian, std::string& error);
    ColdFireIntc();

    uint32_t size() const override { return 0x100; }
    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, unsigned bytes, uint32_t value) override;
    void reset() override;
    InterruptInputs* interruptInputs() override { return this; }
    bool connectProcessor(InterruptInputs& processor) override;
    int acknowledgeInterrupt(unsigned level) override;

    unsigned interruptLines() const override { return 64; }
    void setInterruptLine(unsigned line, bool asserted) override;

private:
    uint64_t requests() const;  // pending and not masked
    unsigned levelOf(unsigned source) const { return (icr_[source] >> 3) & 7; }
    // The source to serve at a level, -1 when none.
    int sourceAt(unsigned level) const;
    uint8_t vectorAt(unsigned level) const;
    uint8_t readByte(uint32_t offset) const;
    void writeByte(uint32_t offset, uint8_t value);
    void update();

    uint64_t lines_ = 0, mask_ = 0, forced_ = 0;
    std::array<uint8_t, 64> icr_{};
    uint8_t lastAcknowledged_ = 0;         // IACKLPR
    std::array<InterruptLine, 8> levels_;  // to the core's levels 1-7
};

}  // namespace ventrix::sim::devices
