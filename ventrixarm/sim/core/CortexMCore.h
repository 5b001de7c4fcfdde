// Cortex-M0 and Cortex-M3 cores. Faults and SVC halt the core (vector catch on
// every exception), BKPT halts as a software breakpoint.
#pragma once

#include "Core.h"

namespace ventrix::sim {

class CortexMCore : public Core {
public:
    explicit CortexMCore(CoreKind kind);
    ~CortexMCore() override { stopThread(); }
    std::string regName(int index) const override;
    int numRegs() const override { return 28; }
    bool controlRegistersMapped() const override { return true; }  // the system control space

protected:
    bool doReadReg(int index, uint32_t& value) override;
    bool doWriteReg(int index, uint32_t value) override;
    uint64_t startAddress() override;
    void doReset() override;
    uint32_t maskInterrupts() override;
    void restoreInterrupts(uint32_t maskBits) override;
    bool onFault(uc_err) override { return false; }
    bool onInterrupt(uint32_t intno) override;
};

}  // namespace ventrix::sim
