#include "CortexMCore.h"

namespace ventrix::sim {
namespace {

int ucRegFor(int index)
{
    switch (index) {
    case 13: return UC_ARM_REG_SP;
    case 14: return UC_ARM_REG_LR;
    case 15: return UC_ARM_REG_PC;
    case 16: return UC_ARM_REG_XPSR;
    case 17: return UC_ARM_REG_MSP;
    case 18: return UC_ARM_REG_PSP;
    case 21: return UC_ARM_REG_APSR;
    case 22: return UC_ARM_REG_EPSR;
    case 23: return UC_ARM_REG_IPSR;
    case 24: return UC_ARM_REG_PRIMASK;
    case 25: return UC_ARM_REG_BASEPRI;
    case 26: return UC_ARM_REG_FAULTMASK;
    case 27: return UC_ARM_REG_CONTROL;
    default: return index >= 0 && index <= 12 ? UC_ARM_REG_R0 + index : 0;
    }
}

}  // namespace

CortexMCore::CortexMCore(CoreKind kind) : Core(kind, false) {}

std::string CortexMCore::regName(int index) const
{
    static const char* const kNames[28] = {
        "R0",   "R1",   "R2",   "R3",       "R4",       "R5",       "R6",        "R7",     "R8",  "R9",
        "R10",  "R11",  "R12",  "R13 (SP)", "R14 (LR)", "R15 (PC)", "XPSR",      "MSP",    "PSP", "RAZ",
        "CFBP", "APSR", "EPSR", "IPSR",     "PRIMASK",  "BASEPRI",  "FAULTMASK", "CONTROL"};
    return index >= 0 && index < 28 ? kNames[index] : "";
}

bool CortexMCore::doReadReg(int index, uint32_t& value)
{
    if (index == 19) {
        value = 0;
        return true;
    }
    if (index == 20) {
        uint32_t c = 0, f = 0, b = 0, p = 0;
        doReadReg(27, c);
        doReadReg(26, f);
        doReadReg(25, b);
        doReadReg(24, p);
        value = (c & 0xFF) << 24 | (f & 0xFF) << 16 | (b & 0xFF) << 8 | (p & 0xFF);
        return true;
    }
    if (kind() == CoreKind::CortexM0 && (index == 25 || index == 26)) {
        value = 0;
        return true;
    }
    int r = ucRegFor(index);
    return r != 0 && uc_reg_read(uc_, r, &value) == UC_ERR_OK;
}

bool CortexMCore::doWriteReg(int index, uint32_t value)
{
    if (index == 19)
        return true;
    if (index == 20) {
        return doWriteReg(27, value >> 24) && doWriteReg(26, (value >> 16) & 0xFF)
               && doWriteReg(25, (value >> 8) & 0xFF) && doWriteReg(24, value & 0xFF);
    }
    if (kind() == CoreKind::CortexM0 && (index == 25 || index == 26))
        return true;
    if (index == 15)
        value |= 1;  // always Thumb
    int r = ucRegFor(index);
    return r != 0 && uc_reg_write(uc_, r, &value) == UC_ERR_OK;
}

uint64_t CortexMCore::startAddress()
{
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    return pc | 1u;
}

void CortexMCore::doReset()
{
    for (int i = 0; i <= 12; ++i)
        doWriteReg(i, 0);
    uint32_t zero = 0;  // CONTROL and the three mask registers reset to 0 (ARMv7-M B1.5.5, ARMv6-M B1.5.5)
    uc_reg_write(uc_, UC_ARM_REG_CONTROL, &zero);
    uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &zero);
    if (kind() == CoreKind::CortexM3) {
        uc_reg_write(uc_, UC_ARM_REG_BASEPRI, &zero);
        uc_reg_write(uc_, UC_ARM_REG_FAULTMASK, &zero);
    }
    uint32_t vectors[2] = {0, 0};
    uc_mem_read(uc_, 0, vectors, sizeof vectors);  // initial MSP and reset handler
    uc_reg_write(uc_, UC_ARM_REG_MSP, &vectors[0]);
    uint32_t lr = 0xFFFFFFFF;
    uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
    uint32_t xpsr = 0x01000000;
    uc_reg_write(uc_, UC_ARM_REG_XPSR, &xpsr);
    uint32_t pc = vectors[1] | 1u;
    uc_reg_write(uc_, UC_ARM_REG_PC, &pc);
}

uint32_t CortexMCore::maskInterrupts()
{
    uint32_t previous = 0, masked = 1;
    uc_reg_read(uc_, UC_ARM_REG_PRIMASK, &previous);
    uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &masked);
    return previous & 1;
}

void CortexMCore::restoreInterrupts(uint32_t maskBits)
{
    uint32_t p = maskBits & 1;
    uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &p);
}

bool CortexMCore::onInterrupt(uint32_t intno)
{
    haltFromHook(intno == 7 ? StopReason::Breakpoint : StopReason::Fault);
    return false;
}

}  // namespace ventrix::sim
