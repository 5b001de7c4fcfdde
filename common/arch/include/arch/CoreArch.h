// What the tools know about the cores behind the probe library: the kind of
// core a device family is, the ARM processor modes, and where each mode's
// registers sit in the probe library's register numbering.
#pragma once

#include <VentrixARM.h>

#include <cstdint>
#include <string>
#include <string_view>

// The numbers of the first three are the core family digit of a flash
// configuration code.
enum class CoreKind { Arm = 0, CortexM = 1, ColdFire = 2, Other = 3 };

// The kind of a family as VENTRIXARM_GetDeviceFamily reports it (0 stands
// for an ARM7 or ARM9 too; -1, not open, is Other).
constexpr CoreKind ARCH_CoreKind(int family)
{
    switch (family) {
    case 0:
    case VENTRIXARM_DEV_FAMILY_ARM7:
    case VENTRIXARM_DEV_FAMILY_ARM9:
    case VENTRIXARM_DEV_FAMILY_ARM11: return CoreKind::Arm;
    case VENTRIXARM_DEV_FAMILY_CM0:
    case VENTRIXARM_DEV_FAMILY_CM1:
    case VENTRIXARM_DEV_FAMILY_CM3: return CoreKind::CortexM;
    case VENTRIXARM_DEV_FAMILY_CF: return CoreKind::ColdFire;
    default: return CoreKind::Other;
    }
}

// ARM processor modes: the low five bits of the CPSR.
inline constexpr uint32_t ARM_MODE_MASK = 0x1F;
inline constexpr uint32_t ARM_MODE_USR = 0x10;
inline constexpr uint32_t ARM_MODE_FIQ = 0x11;
inline constexpr uint32_t ARM_MODE_IRQ = 0x12;
inline constexpr uint32_t ARM_MODE_SVC = 0x13;
inline constexpr uint32_t ARM_MODE_ABT = 0x17;
inline constexpr uint32_t ARM_MODE_UND = 0x1B;
inline constexpr uint32_t ARM_MODE_SYS = 0x1F;
// Further CPSR bits.
inline constexpr uint32_t ARM_CPSR_THUMB = 0x20;
inline constexpr uint32_t ARM_CPSR_FIQ_DISABLED = 0x40;
inline constexpr uint32_t ARM_CPSR_IRQ_DISABLED = 0x80;

// Cortex-M CONTROL register: the thread stack pointer is the PSP.
inline constexpr uint32_t CORTEXM_CONTROL_SPSEL = 0x2;

// "User mode", "FIQ mode", "IRQ mode", "SVC mode", "ABORT mode", "UNDEF mode",
// "System mode"; "Unknown mode" for any other mode and when bit 4 is clear.
std::string_view ARCH_ArmModeName(uint32_t cpsr);

// The mode name, then ", THUMB" or ", ARM", then "FIQ dis." and "IRQ dis."
// for the disabled interrupts, each behind flagSeparator (the flash
// programmer writes ", ", the GDB server " ").
std::string ARCH_ArmStateText(uint32_t cpsr, std::string_view flagSeparator);

// The probe-library index of register Rn (0 to 15) as the core sees it in
// the given mode; -1 for a mode that does not exist or n out of range.
int ARCH_ArmRegisterIndex(uint32_t mode, int n);
