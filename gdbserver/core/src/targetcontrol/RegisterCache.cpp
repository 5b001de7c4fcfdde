#include "gdbserver/targetcontrol/RegisterCache.h"

#include "arch/CoreArch.h"
#include "platform/Text.h"

namespace {

// The registers transferred to and from the core, in transfer order.
constexpr int transferred[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, GDB_REG_PC, GDB_REG_CPSR};

// The probe-library index of a debugger register number; -1 when it is not
// transferred. The banked registers follow `bank`: the status register (ARM,
// whose mode bits select the bank) or the CONTROL register (Cortex-M).
int registerIndex(CoreKind kind, uint32_t bank, int number)
{
    switch (kind) {
    case CoreKind::Arm:
        if (number == GDB_REG_CPSR)
            return VENTRIXARM_ARM_REG_CPSR;
        return ARCH_ArmRegisterIndex(bank, number);
    case CoreKind::CortexM:
        if (number == GDB_REG_SP)
            return (bank & CORTEXM_CONTROL_SPSEL) ? VENTRIXARM_CM_REG_PSP : VENTRIXARM_CM_REG_MSP;
        if (number == GDB_REG_CPSR)
            return VENTRIXARM_CM_REG_XPSR;
        return number >= 0 && number <= GDB_REG_PC ? VENTRIXARM_CM_REG_R0 + number : -1;
    default: return -1;
    }
}

bool isBanked(CoreKind kind, int number)
{
    switch (kind) {
    case CoreKind::Arm: return number >= 8 && number <= 14;
    case CoreKind::CortexM: return number == GDB_REG_SP;
    default: return false;
    }
}

// Reads the bank selector from the core only when a banked register is
// asked for, and only once per map.
class RegisterMap {
public:
    explicit RegisterMap(const VentrixArm& arm) : arm_(arm), kind_(ARCH_CoreKind(arm.GetDeviceFamily())) {}

    int operator()(int number)
    {
        if (!bankRead_ && isBanked(kind_, number)) {
            bank_ =
                arm_.ReadReg(kind_ == CoreKind::Arm ? int{VENTRIXARM_ARM_REG_CPSR} : int{VENTRIXARM_CM_REG_CONTROL});
            bankRead_ = true;
        }
        return registerIndex(kind_, bank_, number);
    }

    // Whether writing this status register leaves the banks the registers
    // were mapped to (ARM modes; the Cortex-M bank selector is not among the
    // transferred registers).
    bool leavesBanks(uint32_t status) const
    {
        return bankRead_ && kind_ == CoreKind::Arm && ((status ^ bank_) & ARM_MODE_MASK) != 0;
    }

private:
    const VentrixArm& arm_;
    CoreKind kind_;
    uint32_t bank_ = 0;
    bool bankRead_ = false;
};

}  // namespace

uint32_t RegisterCache::get(int number) const
{
    return BYTEORDER_Load32(cache_.data() + GDB_RegisterOffset(number), bigEndian());
}

void RegisterCache::set(int number, uint32_t value)
{
    BYTEORDER_Store32(cache_.data() + GDB_RegisterOffset(number), value, bigEndian());
    dirty_ = true;
}

std::span<uint8_t> RegisterCache::change()
{
    dirty_ = true;
    return cache_;
}

void RegisterCache::presetAsAfterReset()
{
    cache_.fill(0);
    set(GDB_REG_CPSR, ARM_MODE_SVC | ARM_CPSR_FIQ_DISABLED | ARM_CPSR_IRQ_DISABLED);
}

void RegisterCache::refresh()
{
    if (!probe_.targetConnected || valid_)
        return;
    RegisterMap map(probe_.arm);
    for (int number : transferred) {
        const int index = map(number);
        if (index >= 0)
            BYTEORDER_Store32(cache_.data() + GDB_RegisterOffset(number), probe_.arm.ReadReg(index), bigEndian());
    }
    valid_ = true;
    dirty_ = false;
}

void RegisterCache::writeBack()
{
    if (!probe_.targetConnected || !dirty_)
        return;
    // The banked registers in the cache are those of the mode the core is
    // in, so they go back to its banks before the status register, which may
    // change the mode, goes last.
    RegisterMap map(probe_.arm);
    for (int number : transferred) {
        const int index = map(number);
        if (index >= 0)
            probe_.arm.WriteReg(index, get(number));
    }
    // After a mode change the new mode's banked registers are read on next use.
    valid_ = !map.leavesBanks(get(GDB_REG_CPSR));
    dirty_ = false;
}

uint32_t RegisterCache::readPC()
{
    const int index = RegisterMap(probe_.arm)(GDB_REG_PC);
    return index < 0 ? 0 : probe_.arm.ReadReg(index);
}
