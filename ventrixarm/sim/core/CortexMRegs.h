// Register and bit names of the ARMv6-M and ARMv7-M system control space and
// exception model, as the architecture reference manuals name them.
#pragma once

#include <cstdint>

namespace ventrix::sim::cortexm {

// Private peripheral bus and the system control space in it.
inline constexpr uint32_t kPpbBase = 0xE0000000u, kPpbSize = 0x100000u;
inline constexpr uint32_t kScsBase = 0xE000u, kDwtBase = 0x1000u;  // offsets in the PPB

// Offsets in the system control space.
inline constexpr uint32_t kIctr = 0x004, kActlr = 0x008, kSystCsr = 0x010, kSystRvr = 0x014, kSystCvr = 0x018,
                          kSystCalib = 0x01C, kIser = 0x100, kIcer = 0x180, kIspr = 0x200, kIcpr = 0x280, kIabr = 0x300,
                          kIpr = 0x400, kCpuid = 0xD00, kIcsr = 0xD04, kVtor = 0xD08, kAircr = 0xD0C, kScr = 0xD10,
                          kCcr = 0xD14, kShpr1 = 0xD18, kShpr3 = 0xD20, kShcsr = 0xD24, kCfsr = 0xD28, kHfsr = 0xD2C,
                          kDfsr = 0xD30, kMmfar = 0xD34, kBfar = 0xD38, kDhcsr = 0xDF0, kDcrdr = 0xDF8, kDemcr = 0xDFC,
                          kStir = 0xF00;
inline constexpr uint32_t kDwtCtrl = 0x000, kDwtCyccnt = 0x004;  // offsets in the DWT

inline constexpr uint32_t kCpuidM3 = 0x412FC231u, kCpuidM0 = 0x410CC200u;
inline constexpr uint32_t kDwtCtrlM3 = 0x40000000u, kDwtCtrlM0 = 0x20000000u;  // NUMCOMP 4 and 2
inline constexpr uint32_t kDwtCycCntEna = 1u << 0;
inline constexpr uint32_t kVtorMaskM3 = 0x3FFFFF80u;

// ICSR.
inline constexpr uint32_t kIcsrNmiPendSet = 1u << 31, kIcsrPendSvSet = 1u << 28, kIcsrPendSvClr = 1u << 27,
                          kIcsrPendStSet = 1u << 26, kIcsrPendStClr = 1u << 25, kIcsrIsrPending = 1u << 22,
                          kIcsrRetToBase = 1u << 11;
// AIRCR.
inline constexpr uint32_t kAircrVectKey = 0x05FAu, kAircrVectKeyStat = 0xFA050000u, kAircrSysResetReq = 1u << 2,
                          kAircrVectClrActive = 1u << 1, kAircrVectReset = 1u << 0;
// SCR and CCR.
inline constexpr uint32_t kScrSleepOnExit = 1u << 1, kScrMask = 0x16;
inline constexpr uint32_t kCcrNonBaseThrdEna = 1u << 0, kCcrStkAlign = 1u << 9, kCcrMaskM3 = 0x31B,
                          kCcrM0 = 0x208;  // ARMv6-M: STKALIGN and UNALIGN_TRP fixed at 1
// SHCSR.
inline constexpr uint32_t kShcsrMemFaultAct = 1u << 0, kShcsrBusFaultAct = 1u << 1, kShcsrUsgFaultAct = 1u << 3,
                          kShcsrSvCallAct = 1u << 7, kShcsrMonitorAct = 1u << 8, kShcsrPendSvAct = 1u << 10,
                          kShcsrSysTickAct = 1u << 11, kShcsrUsgFaultPended = 1u << 12, kShcsrMemFaultPended = 1u << 13,
                          kShcsrBusFaultPended = 1u << 14, kShcsrSvCallPended = 1u << 15, kShcsrMemFaultEna = 1u << 16,
                          kShcsrBusFaultEna = 1u << 17, kShcsrUsgFaultEna = 1u << 18;
// CFSR: MMFSR, BFSR and UFSR.
inline constexpr uint32_t kMmfsrIAccViol = 1u << 0, kMmfsrMmarValid = 1u << 7, kMmfsrMask = 0xFFu;
inline constexpr uint32_t kBfsrIBusErr = 1u << 8, kBfsrPreciseErr = 1u << 9, kBfsrUnstkErr = 1u << 11,
                          kBfsrStkErr = 1u << 12, kBfsrBfarValid = 1u << 15, kBfsrMask = 0xFF00u;
inline constexpr uint32_t kUfsrUndefInstr = 1u << 16, kUfsrInvState = 1u << 17, kUfsrInvPc = 1u << 18,
                          kUfsrNoCp = 1u << 19, kUfsrUnaligned = 1u << 24;
// HFSR and DFSR.
inline constexpr uint32_t kHfsrVectTbl = 1u << 1, kHfsrForced = 1u << 30;
inline constexpr uint32_t kDfsrBkpt = 1u << 1, kDfsrVCatch = 1u << 3;
// DHCSR.
inline constexpr uint32_t kDhcsrDbgKey = 0xA05Fu, kDhcsrDebugEn = 1u << 0, kDhcsrHalt = 1u << 1,
                          kDhcsrRegRdy = 1u << 16, kDhcsrSHalt = 1u << 17, kDhcsrSSleep = 1u << 18,
                          kDhcsrSLockup = 1u << 19;
// DEMCR: vector catch bits and TRCENA.
inline constexpr uint32_t kVcCoreReset = 1u << 0, kVcMmErr = 1u << 4, kVcNoCpErr = 1u << 5, kVcChkErr = 1u << 6,
                          kVcStatErr = 1u << 7, kVcBusErr = 1u << 8, kVcIntErr = 1u << 9, kVcHardErr = 1u << 10,
                          kDemcrTrcEna = 1u << 24;
inline constexpr uint32_t kDemcrMaskM3 = 0x010007F1u, kDemcrMaskM0 = 0x01000401u;

// xPSR, CONTROL and the exception frame.
inline constexpr uint32_t kXpsrThumb = 1u << 24, kXpsrAlign = 1u << 9, kIpsrMask = 0x1FFu, kXpsrIt = 0x0600FC00u;
inline constexpr uint32_t kControlSpsel = 1u << 1;
inline constexpr uint32_t kFrameSize = 0x20;
inline constexpr uint32_t kExcReturnHandler = 0xFFFFFFF1u, kExcReturnThreadMsp = 0xFFFFFFF9u,
                          kExcReturnThreadPsp = 0xFFFFFFFDu;
inline constexpr uint32_t kLockupPc = 0xFFFFFFFEu;

}  // namespace ventrix::sim::cortexm
