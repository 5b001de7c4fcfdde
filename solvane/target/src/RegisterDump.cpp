/*
 * Builds text dumps of a halted core's registers, read one at a time through the probe, between a
 * ruler line and a closing line. The ARM dump shows PC, CPSR with the text of ARCH_ArmStateText,
 * R0-R7, the user and FIQ banks of R8-R14 and the R13, R14 and SPSR of each other mode; the
 * Cortex-M dump shows PC and R0-R7.
 */
#include "RegisterDump.h"

#include "arch/CoreArch.h"
#include "platform/Text.h"

namespace {

const std::string kRuler = std::string(70, '-') + " Registers " + std::string(85, '-') + "\n";
const std::string kEnd = std::string(172, '-') + "\n\n";

uint32_t Reg(const VentrixArm& arm, int index)
{
    return arm.ReadReg(index);
}

// Register indices 0 to 7 are read as R0 to R7; both dumps share this part.
std::string LowRegisters(const VentrixArm& arm)
{
    return TEXT_Printf("Current:\tR0   = %.8X,\tR1   = %.8X,\tR2   = %.8X,\tR3   = %.8X\n"
                       "    \tR4   = %.8X,\tR5   = %.8X,\tR6   = %.8X,\tR7   = %.8X\n",
                       Reg(arm, 0), Reg(arm, 1), Reg(arm, 2), Reg(arm, 3), Reg(arm, 4), Reg(arm, 5), Reg(arm, 6),
                       Reg(arm, 7));
}

// R8-R14 of a bank of seven registers starting at first.
std::string HighRegisters(const VentrixArm& arm, const char* bank, int first)
{
    // Relies on the seven registers of a bank being numbered consecutively from first.
    return TEXT_Printf("%s:\tR8   = %.8X,\tR9   = %.8X,\tR10 = %.8X,\tR11 = %.8X,\tR12 = %.8X\n"
                       "    \tR13 = %.8X,\tR14 = %.8X",
                       bank, Reg(arm, first), Reg(arm, first + 1), Reg(arm, first + 2), Reg(arm, first + 3),
                       Reg(arm, first + 4), Reg(arm, first + 5), Reg(arm, first + 6));
}

// R13, R14 and SPSR of a mode; its R13 and R14 follow its SPSR in the numbering.
std::string ModeRegisters(const VentrixArm& arm, const char* mode, int spsr)
{
    return TEXT_Printf("%s:\tR13 = %.8X,\tR14 = %.8X,\tSPSR = %.8X\n", mode, Reg(arm, spsr + 1), Reg(arm, spsr + 2),
                       Reg(arm, spsr));
}

}  // namespace

std::string ArmRegisterDump(const VentrixArm& arm)
{
    const uint32_t cpsr = Reg(arm, VENTRIXARM_ARM_REG_CPSR);
    std::string dump = "\n" + kRuler;
    dump += TEXT_Printf("    \tPC      = %.8X\n", Reg(arm, VENTRIXARM_ARM_REG_PC));
    dump += TEXT_Printf("    \tCPSR = %.8X (%s)\n\n", cpsr, ARCH_ArmStateText(cpsr, ", ").c_str());
    dump += LowRegisters(arm);
    dump += HighRegisters(arm, "USR", VENTRIXARM_ARM_REG_R8_USR) + "\n";
    // FIQ's line gets its SPSR appended, since HighRegisters covers only R8-R14.
    dump += HighRegisters(arm, "FIQ", VENTRIXARM_ARM_REG_R8_FIQ)
            + TEXT_Printf(",\tSPSR = %.8X\n", Reg(arm, VENTRIXARM_ARM_REG_SPSR_FIQ));
    // Each of the four modes is passed its SPSR index, from which ModeRegisters finds R13 and R14.
    dump += ModeRegisters(arm, "SVC", VENTRIXARM_ARM_REG_SPSR_SVC);
    dump += ModeRegisters(arm, "ABT", VENTRIXARM_ARM_REG_SPSR_ABT);
    dump += ModeRegisters(arm, "IRQ", VENTRIXARM_ARM_REG_SPSR_IRQ);
    dump += ModeRegisters(arm, "UND", VENTRIXARM_ARM_REG_SPSR_UND);
    return dump + kEnd;
}

std::string CortexRegisterDump(const VentrixArm& arm)
{
    std::string dump = "\n" + kRuler;
    dump += TEXT_Printf("    \tPC   = %.8X\n", Reg(arm, VENTRIXARM_CM_REG_PC));
    dump += LowRegisters(arm);
    return dump + kEnd;
}
