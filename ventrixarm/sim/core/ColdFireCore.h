// ColdFire core (CFV4e instruction set on Unicorn's m68k) with the debug
// module's level-1 address trigger, the control registers the tools use, and
// the exception processing of the ColdFire family (ColdFire Family
// Programmer's Reference Manual, "Exception Processing"): the 8-byte
// exception frame with format, fault status and vector, vectors through VBR,
// TRAP, RTE, interrupts of levels 1 to 7 (level 7 edge-triggered and not
// maskable) with their vector from the interrupt controller's acknowledge
// cycle, STOP sleeping until an interrupt above the mask. HALT halts the
// core; a fault while an exception is being processed halts it as well
// (fault-on-fault).
#pragma once

#include "Core.h"

#include <array>
#include <map>

namespace ventrix::sim {

class ColdFireCore : public Core {
public:
    ColdFireCore();
    ~ColdFireCore() override;
    std::string regName(int index) const override;
    int numRegs() const override { return 22; }

    bool writeDebugReg(uint32_t index, uint32_t value) override;
    bool readDebugReg(uint32_t index, uint32_t& value) override;
    bool writeControl(uint32_t index, uint32_t value) override;
    bool readControl(uint32_t index, uint32_t& value) override;
    // Lines 1 to 7 are the interrupt request levels.
    void setInterruptLine(unsigned line, bool asserted) override;
    unsigned interruptLines() const override { return 8; }

protected:
    bool doReadReg(int index, uint32_t& value) override;
    bool doWriteReg(int index, uint32_t value) override;
    uint64_t startAddress() override;
    void doReset() override;
    uint32_t maskInterrupts() override;
    void restoreInterrupts(uint32_t maskBits) override;
    bool onFault(uc_err err) override;
    bool onInterrupt(uint32_t intno) override;
    std::optional<StopReason> afterEmulation() override;
    std::optional<StopReason> service() override;
    TimeNeeds timeNeeds() override;
    bool interruptDue() override;
    void syncStopPc(uint32_t addr) override { uc_reg_write(uc_, UC_M68K_REG_PC, &addr); }

private:
    // An exception the engine reported, processed once it has stopped.
    struct Exception {
        uint32_t vector, pc, faultStatus;
    };
    void applyDebugModule();
    uint32_t sr();
    // Exception processing; false on a fault-on-fault.
    bool process(const Exception& e, std::optional<unsigned> interruptLevel = std::nullopt);
    bool returnFromException();
    unsigned requestedLevel() const;
    uint32_t vbr();
    void setVbr(uint32_t value);

    std::array<uint32_t, 32> dbg_{};
    std::map<uint32_t, uint32_t> control_;
    uint32_t otherSp_ = 0;
    uint8_t levels_ = 0;        // bit n: interrupt level n requested
    bool level7Taken_ = false;  // level 7 is taken once per assertion
    std::optional<Exception> pending_;
    bool pendingReturn_ = false;     // an RTE
    uc_context* context_ = nullptr;  // for VBR, which the engine keeps outside its register interface
};

}  // namespace ventrix::sim
