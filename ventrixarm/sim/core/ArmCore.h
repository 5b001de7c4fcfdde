// ARM7TDMI, ARM926 and ARM11 cores: banked registers, exception entry (reset,
// undefined instruction, SWI, aborts, IRQ and FIQ from the nIRQ and nFIQ
// inputs), EmbeddedICE watchpoint units with RANGE chaining and vector catch,
// CP15. The wait-for-interrupt operation of CP15 (ARM926, ARM11) sleeps until
// nIRQ or nFIQ is asserted, whatever the CPSR masks.
#pragma once

#include "Core.h"

#include <array>
#include <atomic>

namespace ventrix::sim {

class ArmCore : public Core {
public:
    ArmCore(CoreKind kind, bool bigEndian, bool highVectors);
    ~ArmCore() override { stopThread(); }

    std::string regName(int index) const override;
    int numRegs() const override { return 37; }

    bool writeIce(int index, uint32_t value) override;
    bool readIce(int index, uint32_t& value) override;
    bool readCp15(int crn, int crm, int op1, int op2, uint32_t& value) override;
    bool writeCp15(int crn, int crm, int op1, int op2, uint32_t value) override;
    bool hasCp15() const { return kind() != CoreKind::Arm7; }
    bool hasVectorCatch() const { return kind() != CoreKind::Arm7; }
    // Line 0 is nIRQ, line 1 nFIQ.
    void setInterruptLine(unsigned line, bool asserted) override;
    unsigned interruptLines() const override { return 2; }

protected:
    bool doReadReg(int index, uint32_t& value) override;
    bool doWriteReg(int index, uint32_t value) override;
    uint64_t startAddress() override;
    void doReset() override;
    uint32_t maskInterrupts() override;
    void restoreInterrupts(uint32_t maskBits) override;
    // EmbeddedICE signals a watchpoint late in the pipeline: the instruction
    // after the watched access always completes (ARM7TDMI and ARM9 TRMs,
    // "Watchpoints"). ARM11's debug unit is modelled as halting at once.
    int instructionsAfterWatchpoint() const override { return kind() == CoreKind::Arm11 ? 0 : 1; }
    bool onFault(uc_err err) override;
    bool onInterrupt(uint32_t intno) override;
    std::optional<StopReason> afterEmulation() override;
    std::optional<StopReason> service() override;
    TimeNeeds timeNeeds() override;
    bool interruptDue() override;

private:
    uint32_t cpsr();
    bool privileged();
    void setCpsr(uint32_t v);
    bool bankedAccess(int mode, int ucReg, uint32_t* read, const uint32_t* write);
    uint32_t vectorBase();
    // CP15 access with the engine already parked.
    bool readCp15Parked(int crn, int crm, int op1, int op2, uint32_t& value);
    bool writeCp15Parked(int crn, int crm, int op1, int op2, uint32_t value);
    // Enters an exception; returns false when the core halts (vector catch or a faulting vector).
    bool enterException(uint32_t mode, uint32_t vectorOffset, uint32_t lr);
    void applyIce();

    bool highVectors_;
    std::array<uint32_t, 32> ice_{};
    std::atomic<bool> chainOut_{false};  // unit 1's CHAINOUT latch
    uint32_t resetCp15Ctrl_ = 0;
    // An exception the engine reported, entered once it has stopped.
    struct Entry {
        uint32_t mode, vectorOffset, lr;
    };
    std::optional<Entry> pending_;
    bool irq_ = false, fiq_ = false;  // nIRQ and nFIQ asserted
};

}  // namespace ventrix::sim
