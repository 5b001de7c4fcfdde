// ColdFire core (CFV4e instruction set on Unicorn's m68k) with the debug
// module's level-1 address trigger and the control registers the tools use.
#pragma once

#include "Core.h"

#include <array>
#include <map>

namespace ventrix::sim {

class ColdFireCore : public Core {
public:
    ColdFireCore();
    ~ColdFireCore() override { stopThread(); }
    std::string regName(int index) const override;
    int numRegs() const override { return 22; }

    bool writeDebugReg(uint32_t index, uint32_t value) override;
    bool readDebugReg(uint32_t index, uint32_t& value) override;
    bool writeControl(uint32_t index, uint32_t value) override;
    bool readControl(uint32_t index, uint32_t& value) override;

protected:
    bool doReadReg(int index, uint32_t& value) override;
    bool doWriteReg(int index, uint32_t value) override;
    uint64_t startAddress() override;
    void doReset() override;
    uint32_t maskInterrupts() override;
    void restoreInterrupts(uint32_t maskBits) override;
    bool onFault(uc_err) override { return false; }
    bool onInterrupt(uint32_t intno) override;
    void syncStopPc(uint32_t addr) override { uc_reg_write(uc_, UC_M68K_REG_PC, &addr); }

private:
    void applyDebugModule();

    std::array<uint32_t, 32> dbg_{};
    std::map<uint32_t, uint32_t> control_;
    uint32_t otherSp_ = 0;
};

}  // namespace ventrix::sim
