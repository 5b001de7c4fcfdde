// The ARM PrimeCell vectored interrupt controller PL190 (ARM DDI 0181): 32
// interrupt request inputs and 32 software interrupts, each enabled and
// steered to IRQ or FIQ; 16 vectored IRQ slots in priority order plus the
// default vector; reading VICVectAddr acknowledges the highest-priority IRQ
// and masks it and everything of lower priority until VICVectAddr is written.
// It drives the core's nIRQ and nFIQ.
//
// Board-file entry of kind "pl190-vic":
//   {"name": "vic", "kind": "pl190-vic", "base": "0x10140000"}
// Other devices wire their requests to it with
//   "interrupt": {"controller": "vic", "line": <0-31>}
//
// Choices where the TRM leaves room: VICProtection is kept but user-mode
// accesses are not refused; the test registers read 0; reading VICVectAddr
// with no IRQ pending returns VICDefVectAddr and masks nothing; a debugger's
// read of VICVectAddr acknowledges as the core's does, as on the hardware.
#pragma once

#include "devices/BusLanes.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ventrix::sim::devices {

class Pl190Vic : public WordRegisterDevice, public InterruptInputs {
public:
    static std::unique_ptr<Pl190Vic> create(const nlohmann::json& entry, Endian endian, std::string& error);
    explicit Pl190Vic(Endian endian);

    uint32_t size() const override { return 0x1000; }
    void reset() override;
    InterruptInputs* interruptInputs() override { return this; }
    bool connectProcessor(InterruptInputs& processor) override;

    unsigned interruptLines() const override { return 32; }
    void setInterruptLine(unsigned line, bool asserted) override;

private:
    static constexpr int kSlots = 16, kDefaultPriority = kSlots, kNothingServed = kSlots + 1;
    uint32_t active() const { return (lines_ | soft_) & enable_; }
    // Priority of an IRQ source: its vectored slot, or kDefaultPriority.
    int priorityOf(unsigned source) const;
    // The IRQ source of highest priority above the one being served, -1 when none.
    int nextIrq() const;
    uint32_t readWord(uint32_t offset) override;
    void writeWord(uint32_t offset, uint32_t value) override;
    void update();

    uint32_t lines_ = 0, soft_ = 0, select_ = 0, enable_ = 0, protection_ = 0, defVectAddr_ = 0;
    std::array<uint32_t, kSlots> vectAddr_{}, vectCntl_{};
    std::vector<int> served_;  // priorities acknowledged and not yet ended, innermost last
    InterruptLine irq_, fiq_;
};

}  // namespace ventrix::sim::devices
