/*
 * Turns a CPSR value into the mode text the tools show. It also maps an ARM register number, seen
 * in a given mode, onto the probe library's register index, using the mode constants and register
 * numbers the header declares.
 */
#include "arch/CoreArch.h"

std::string_view ARCH_ArmModeName(uint32_t cpsr)
{
    // Every listed mode has bit 4 set, so a value without it is unknown whatever its low bits say;
    // 0x03 ends here.
    if (!(cpsr & ARM_MODE_USR))
        return "Unknown mode";
    switch (cpsr & ARM_MODE_MASK) {
    case ARM_MODE_USR: return "User mode";
    case ARM_MODE_FIQ: return "FIQ mode";
    case ARM_MODE_IRQ: return "IRQ mode";
    case ARM_MODE_SVC: return "SVC mode";
    case ARM_MODE_ABT: return "ABORT mode";
    case ARM_MODE_UND: return "UNDEF mode";
    case ARM_MODE_SYS: return "System mode";
    default: return "Unknown mode";
    }
}

std::string ARCH_ArmStateText(uint32_t cpsr, std::string_view flagSeparator)
{
    std::string text(ARCH_ArmModeName(cpsr));
    // The ARM/THUMB part always follows ", ", whatever flagSeparator is; only the two interrupt
    // flags use the caller's separator.
    text += cpsr & ARM_CPSR_THUMB ? ", THUMB" : ", ARM";
    if (cpsr & ARM_CPSR_FIQ_DISABLED)
        text.append(flagSeparator).append("FIQ dis.");
    if (cpsr & ARM_CPSR_IRQ_DISABLED)
        text.append(flagSeparator).append("IRQ dis.");
    return text;
}

int ARCH_ArmRegisterIndex(uint32_t mode, int n)
{
    if (n < 0 || n > 15)
        return -1;
    if (n <= 7)
        return VENTRIXARM_ARM_REG_R0 + n;
    if (n == 15)
        return VENTRIXARM_ARM_REG_PC;
    int r8 = VENTRIXARM_ARM_REG_R8_USR;  // R8 to R12 are banked in FIQ mode only
    int r13;                             // R14 follows R13 in every bank
    switch (mode & ARM_MODE_MASK) {
    case ARM_MODE_USR:
    case ARM_MODE_SYS: r13 = VENTRIXARM_ARM_REG_R13_USR; break;
    // FIQ banks R8 to R14 in one run, so its R13 sits five places after its R8: with R8_FIQ at 18,
    // R13 is 23 and R14 is 24.
    case ARM_MODE_FIQ: r8 = VENTRIXARM_ARM_REG_R8_FIQ, r13 = VENTRIXARM_ARM_REG_R8_FIQ + 5; break;
    case ARM_MODE_IRQ: r13 = VENTRIXARM_ARM_REG_R13_IRQ; break;
    case ARM_MODE_SVC: r13 = VENTRIXARM_ARM_REG_R13_SVC; break;
    case ARM_MODE_ABT: r13 = VENTRIXARM_ARM_REG_R13_ABT; break;
    case ARM_MODE_UND: r13 = VENTRIXARM_ARM_REG_R13_UND; break;
    default: return -1;
    }
    // Only R8 to R14 get here: R8-R12 count from r8 and R13/R14 from r13. SVC R14, for example, is
    // R13_SVC + 1.
    return n <= 12 ? r8 + n - 8 : r13 + n - 13;
}
