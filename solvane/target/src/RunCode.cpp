/*
 * Runs a routine already loaded at base on the target core and checks how it ended. TARGET_RunCode
 * picks the core kind from configCode and computes entry and stack; RunArm, RunCortexM or
 * RunColdFire set the registers, start the core, wait for a halt through RunAndWait, then judge PC
 * and status register. Every failure goes to the installed error sink, else the log, often with a
 * register dump, and yields -1; timeouts and cancellation halt the core. Sink and cancel poll are
 * atomics, so they may be swapped from another thread.
 */
#include "RegisterDump.h"

#include "arch/CoreArch.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "project/FlashAlgo.h"
#include "target/RunCode.h"
#include "target/Target.h"

#include <atomic>
#include <string>

namespace {

// Null means the defaults: LOG_Error for errors and PROGRESS_Cancelled for cancellation.
std::atomic<TargetErrorSink> errorSink{nullptr};
std::atomic<TargetCancelPoll> cancelPoll{nullptr};

// The CPSR a routine runs with (system mode, Thumb, IRQ and FIQ disabled) and
// the one of a prefetch abort taken from it.
constexpr uint32_t kRoutineCpsr = ARM_MODE_SYS | ARM_CPSR_THUMB | ARM_CPSR_FIQ_DISABLED | ARM_CPSR_IRQ_DISABLED;
constexpr uint32_t kAbortCpsr = ARM_MODE_ABT | ARM_CPSR_FIQ_DISABLED | ARM_CPSR_IRQ_DISABLED;

void Report(const std::string& text)
{
    // Read once into a local so that a concurrent reset to null cannot slip between check and
    // call.
    const TargetErrorSink sink = errorSink;
    (sink ? sink : LOG_Error)(text);
}

bool Cancelled()
{
    const TargetCancelPoll poll = cancelPoll;
    return (poll ? poll : PROGRESS_Cancelled)();
}

bool ImageRangeFlag(uint32_t configCode)
{
    // No algorithm for the code counts as no image-range flag.
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(configCode);
    return algo && algo->imageRange;
}

// A routine counts as finished when it stopped at base or two bytes before it.
bool EndedAtBase(uint32_t pc, uint32_t base)
{
    return pc == base || pc == base - 2;
}

// Starts the core and busy-waits for its halt: the routines are short and a
// flash operation runs thousands of them, so no sleep slows each one down.
bool RunAndWait(const VentrixArm& arm, uint32_t timeoutMs, std::string_view activity)
{
    arm.GoIntDis();
    const uint32_t deadline = TIME_GetMs() + timeoutMs;
    // Checked once before the loop, so a routine that halts at once never consults the cancel
    // poll.
    if (arm.IsHalted() > 0) {
        return true;
    }
    for (;;) {
        if (Cancelled()) {
            arm.Halt();
            return false;
        }
        // The signed difference stays correct when the millisecond counter wraps between setting
        // deadline and reading it.
        if (static_cast<int32_t>(TIME_GetMs() - deadline) > 0) {
            arm.Halt();
            Report(TEXT_Printf("Timeout while %.*s, core does not stop", static_cast<int>(activity.size()),
                               activity.data()));
            return false;
        }
        if (arm.IsHalted() > 0) {
            return true;
        }
    }
}

// With the image-range flag, unit 1 supplies the range of the image's first
// 2 KB and unit 0 stops the core at any instruction fetch outside it.
// Otherwise unit 1 stops it at a fetch from base and unit 0 at a fetch from
// the exception vectors.
void ProgramWatchpoints(const VentrixArm& arm, uint32_t base, bool imageRange)
{
    auto ice = [&arm](int reg, uint32_t value) { arm.WriteICEReg(reg, value, 1); };
    if (imageRange && base != 0) {
        ice(19, 0xFFFFFFFF);
        ice(17, 0x7FF);
        ice(16, base);
        ice(21, 0xF7);
        ice(20, 0);
        ice(11, 0xFFFFFFFF);
        ice(9, 0xFFFFFFFF);
        ice(13, 0x77);
        ice(12, 0x100);
        return;
    }
    ice(19, 0xFFFFFFFF);
    ice(17, 1);
    ice(16, base);
    ice(20, 0x100);
    ice(21, 0xF7);
    if (base < 32) {
        // The vector area would overlap the image itself.
        ice(12, 0);
    } else {
        ice(11, 0xFFFFFFFF);
        ice(9, 0x1F);
        ice(8, 0);
        ice(12, 0x100);
        ice(13, 0xF7);
    }
}

int RunArm(const VentrixArm& arm, uint32_t configCode, uint32_t base, uint32_t entry, uint32_t stack,
           uint32_t timeoutMs, const std::string& activity)
{
    // The core starts at entry in the routine CPSR with the stack 32 bytes below base plus
    // stackOffset.
    arm.WriteReg(VENTRIXARM_ARM_REG_CPSR, kRoutineCpsr);
    arm.WriteReg(VENTRIXARM_ARM_REG_R13_USR, stack);
    arm.WriteReg(VENTRIXARM_ARM_REG_PC, entry);
    ProgramWatchpoints(arm, base, ImageRangeFlag(configCode));
    if (!RunAndWait(arm, timeoutMs, activity)) {
        return -1;
    }
    // ICE registers 12 and 20, written on every path of ProgramWatchpoints, are reset to 0 after
    // the halt.
    arm.WriteICEReg(12, 0, 1);
    arm.WriteICEReg(20, 0, 1);
    const uint32_t pc = arm.ReadReg(VENTRIXARM_ARM_REG_PC);
    const uint32_t cpsr = arm.ReadReg(VENTRIXARM_ARM_REG_CPSR);
    // LR is read from the bank of the mode the core stopped in.
    const uint32_t lr = arm.ReadReg(ARCH_ArmRegisterIndex(cpsr, 14));
    std::string failure;
    // Only the low byte (mode, Thumb and interrupt-disable bits) is compared, so condition flags
    // do not matter.
    if ((cpsr & 0xFF) == kAbortCpsr) {
        // A prefetch abort raised by the fetch from base ends the routine too.
        if ((pc == 0x0C || pc == 0xFFFF000C) && lr == base + 2) {
            return 0;
        }
        // A stop at the data abort vector, low or high, gets its own message; any other abort
        // falls through to the PC check below.
        if (pc == 0x10 || pc == 0xFFFF0010) {
            failure = TEXT_Printf("Data abort occurred while %s.\n", activity.c_str());
        }
    }
    if (failure.empty()) {
        if (EndedAtBase(pc, base)) {
            // Ending at base in any other mode or state is reported as a CPSR failure.
            if ((cpsr & 0xFF) == kRoutineCpsr) {
                return 0;
            }
            failure = TEXT_Printf(
                "CPSR of target system has unexpected value after %s. (PC = 0x%.8X, CPSR = 0x%.8X, LR = 0x%.8X)!",
                activity.c_str(), pc, cpsr, lr);
        } else {
            failure = TEXT_Printf(
                "PC of target system has unexpected value after %s. (PC = 0x%.8X, CPSR = 0x%.8X, LR = 0x%.8X)!",
                activity.c_str(), pc, cpsr, lr);
        }
    }
    Report(failure + ArmRegisterDump(arm));
    return -1;
}

int RunCortexM(const VentrixArm& arm, uint32_t base, uint32_t entry, uint32_t stack, uint32_t timeoutMs,
               const std::string& activity)
{
    arm.WriteReg(VENTRIXARM_CM_REG_XPSR, 0x01000000);  // Thumb bit
    arm.WriteReg(VENTRIXARM_CM_REG_SP, stack);
    arm.WriteReg(VENTRIXARM_CM_REG_PC, entry);
    // Unlike the ARM path no watchpoints are set and the status register is not checked; only the
    // PC decides.
    if (!RunAndWait(arm, timeoutMs, activity)) {
        return -1;
    }
    const uint32_t pc = arm.ReadReg(VENTRIXARM_CM_REG_PC);
    if (EndedAtBase(pc, base)) {
        return 0;
    }
    Report(TEXT_Printf("PC of target system has unexpected value after %s. (PC = 0x%.8X)!", activity.c_str(), pc)
           + CortexRegisterDump(arm));
    return -1;
}

int RunColdFire(const VentrixArm& arm, uint32_t configCode, uint32_t base, uint32_t entry, uint32_t stack,
                uint32_t timeoutMs, const std::string& activity)
{
    arm.WriteReg(VENTRIXARM_CF_REG_SR, 0x2700);  // supervisor, interrupts masked
    arm.WriteReg(VENTRIXARM_CF_REG_SP, stack);
    arm.WriteReg(VENTRIXARM_CF_REG_PC, entry);
    // Without the image-range flag no debug register is written.
    if (ImageRangeFlag(configCode)) {
        // The debug module's address breakpoint over the image's first 2 KB.
        arm.WriteDebugReg(VENTRIXARM_CF_DBG_AATR, 0xFC02);
        arm.WriteDebugReg(VENTRIXARM_CF_DBG_ABLR, base);
        arm.WriteDebugReg(VENTRIXARM_CF_DBG_ABHR, base + 0x7FF);
        arm.WriteDebugReg(VENTRIXARM_CF_DBG_TDR, 0x40002010);
    }
    if (!RunAndWait(arm, timeoutMs, activity)) {
        return -1;
    }
    const uint32_t pc = arm.ReadReg(VENTRIXARM_CF_REG_PC_HALT);
    const uint32_t sr = arm.ReadReg(VENTRIXARM_CF_REG_SR);
    if (!EndedAtBase(pc, base)) {
        Report(TEXT_Printf("PC of target system has unexpected value after %s. (PC = 0x%.8X, SR = 0x%.8X)!",
                           activity.c_str(), pc, sr));
        return -1;
    }
    // The upper byte of SR must still read 0x27 as written at the start; 0x2000, for example,
    // fails.
    if ((sr >> 8 & 0xFF) != 0x27) {
        Report(TEXT_Printf("SR of target system has unexpected value after %s. (PC = 0x%.8X, SR = 0x%.8X)!",
                           activity.c_str(), pc, sr));
        return -1;
    }
    return 0;
}

}  // namespace

int TARGET_RunCode(uint32_t configCode, uint32_t base, uint32_t entryOffset, uint32_t stackOffset, uint32_t timeoutMs,
                   std::string_view activity)
{
    const VentrixArm& arm = TARGET_Api();
    // With base 0x20000000 and stackOffset 0x1000 the stack pointer starts at 0x20000FE0, 32 bytes
    // below the top.
    const uint32_t entry = base + entryOffset;
    const uint32_t stack = base + stackOffset - 32;
    const std::string text(activity);
    // The core kind is configCode divided by 10000000: 20000005 gives 2. A kind not handled below
    // returns -1 without a report.
    switch (static_cast<CoreKind>(configCode / 10000000)) {
    case CoreKind::Arm: return RunArm(arm, configCode, base, entry, stack, timeoutMs, text);
    case CoreKind::CortexM: return RunCortexM(arm, base, entry, stack, timeoutMs, text);
    case CoreKind::ColdFire: return RunColdFire(arm, configCode, base, entry, stack, timeoutMs, text);
    default: return -1;
    }
}

// The first parameter is ignored; the write goes through the current probe table.
int TARGET_WriteReg(uint32_t, int reg, uint32_t value)
{
    return TARGET_Api().WriteReg(reg, value);
}

uint32_t TARGET_ReadReg(uint32_t, int reg)
{
    return TARGET_Api().ReadReg(reg);
}

void TARGET_SetErrorSink(TargetErrorSink sink)
{
    errorSink = sink;
}

void TARGET_SetCancelPoll(TargetCancelPoll poll)
{
    cancelPoll = poll;
}
