// The core: reset, run control, and registers read and written straight on
// the core (the debugger's register cache is not touched).
#include "MonitorCommands.h"

#include "arch/CoreArch.h"
#include "gdbserver/GdbLog.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <span>
#include <thread>

namespace {

// Maps a reset type to its reply text. -1 (what reset passes when no type is given) gives the
// plain text, 0 to 8 index the table (3 gives "no reset"), and anything else gives nullptr so the
// caller prints the number instead.
const char* resetText(int type)
{
    static const char* const texts[] = {"Resetting target (halt after reset)",
                                        "Resetting target (halt with breakpoint @ address 0)",
                                        "Resetting target (ADI soft reset)",
                                        "Resetting target (no reset)",
                                        "Resetting target (halt after reset using WP)",
                                        "Resetting target (halt after reset using DBGRQ)",
                                        "Resetting target (soft reset)",
                                        "Resetting target (halt during reset)",
                                        "Resetting target (SAM7 soft reset)"};
    if (type == -1)
        return "Resetting target";
    return type >= 0 && type <= 8 ? texts[type] : nullptr;
}

// Pairs a name the "reg" command accepts with the probe library's register index; aliases such as
// "sp" and "r13" share one index.
struct RegisterName {
    const char* name;
    int index;
};

// "reg" names the user-mode registers on ARM cores.
constexpr int armUser = VENTRIXARM_ARM_REG_R8_USR - 8;  // index of Rn (8 to 14) is armUser + n
// R0 to R7 are not banked, so they count up from R0; r8 to r14 take the user bank. The alias rows
// come after r13 to r15 and give the same indices.
constexpr RegisterName armRegisterNames[] = {
    {"r0", VENTRIXARM_ARM_REG_R0},
    {"r1", VENTRIXARM_ARM_REG_R0 + 1},
    {"r2", VENTRIXARM_ARM_REG_R0 + 2},
    {"r3", VENTRIXARM_ARM_REG_R0 + 3},
    {"r4", VENTRIXARM_ARM_REG_R0 + 4},
    {"r5", VENTRIXARM_ARM_REG_R0 + 5},
    {"r6", VENTRIXARM_ARM_REG_R0 + 6},
    {"r7", VENTRIXARM_ARM_REG_R0 + 7},
    {"r8", armUser + 8},
    {"r9", armUser + 9},
    {"r10", armUser + 10},
    {"r11", armUser + 11},
    {"r12", armUser + 12},
    {"r13", VENTRIXARM_ARM_REG_R13_USR},
    {"r14", VENTRIXARM_ARM_REG_R14_USR},
    {"r15", VENTRIXARM_ARM_REG_PC},
    {"sp", VENTRIXARM_ARM_REG_R13_USR},
    {"lr", VENTRIXARM_ARM_REG_R14_USR},
    {"pc", VENTRIXARM_ARM_REG_PC},
    {"cpsr", VENTRIXARM_ARM_REG_CPSR},
};

// Cortex-M has no banked copies, so r0 to r12 count up from R0. SP, LR and PC have their own
// indices, and msp, psp, xpsr and cfbp exist only in this table.
constexpr RegisterName cortexMRegisterNames[] = {
    {"r0", VENTRIXARM_CM_REG_R0},       {"r1", VENTRIXARM_CM_REG_R0 + 1},   {"r2", VENTRIXARM_CM_REG_R0 + 2},
    {"r3", VENTRIXARM_CM_REG_R0 + 3},   {"r4", VENTRIXARM_CM_REG_R0 + 4},   {"r5", VENTRIXARM_CM_REG_R0 + 5},
    {"r6", VENTRIXARM_CM_REG_R0 + 6},   {"r7", VENTRIXARM_CM_REG_R0 + 7},   {"r8", VENTRIXARM_CM_REG_R0 + 8},
    {"r9", VENTRIXARM_CM_REG_R0 + 9},   {"r10", VENTRIXARM_CM_REG_R0 + 10}, {"r11", VENTRIXARM_CM_REG_R0 + 11},
    {"r12", VENTRIXARM_CM_REG_R0 + 12}, {"r13", VENTRIXARM_CM_REG_SP},      {"r14", VENTRIXARM_CM_REG_LR},
    {"r15", VENTRIXARM_CM_REG_PC},      {"sp", VENTRIXARM_CM_REG_SP},       {"lr", VENTRIXARM_CM_REG_LR},
    {"pc", VENTRIXARM_CM_REG_PC},       {"msp", VENTRIXARM_CM_REG_MSP},     {"psp", VENTRIXARM_CM_REG_PSP},
    {"xpsr", VENTRIXARM_CM_REG_XPSR},   {"cfbp", VENTRIXARM_CM_REG_CFBP},
};

}  // namespace

namespace monitor {

// "[<Type> [, <Delay>]]". The reply is set before target.reset runs, so it names the requested
// type whatever the reset does.
void reset(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    // Both defaults are all ones, which read as -1 after the int casts below; resetText turns -1
    // into the plain text, and the delay goes through as -1.
    uint32_t type = 0xFFFFFFFF;
    uint32_t delay = 0xFFFFFFFF;
    if (!args.atEnd()) {
        if (!args.number(type, reply))
            return;
        // The comma between type and delay is optional.
        args.skip(',');
        if (!args.atEnd() && !args.number(delay, reply))
            return;
    }
    const int t = static_cast<int>(type);
    const char* text = resetText(t);
    reply = text ? text : TEXT_Printf("Resetting target (Type = %d)", t);
    context.target.reset(t, static_cast<int>(delay));
}

// Gives no reply text; the progress message goes only to the log.
void halt(MonitorContext& context, CommandCursor&, std::string&)
{
    GDBLOG_Out("Halting target CPU...\n");
    context.target.halt();
}

void go(MonitorContext& context, CommandCursor&, std::string&)
{
    context.target.start(TARGET_RUNNING);
}

// "[<Count>]", 1 by default. A count of 0 does nothing, and the steps are issued back to back with
// no check between them.
void step(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t steps = 1;
    if (!args.atEnd() && !args.number(steps, reply))
        return;
    for (uint32_t i = 0; i < steps; ++i)
        context.target.step();
}

// The argument is required. The command blocks the thread that runs it for the whole delay.
void delay(MonitorContext&, CommandCursor& args, std::string& reply)
{
    uint32_t milliseconds;
    if (!args.number(milliseconds, reply))
        return;
    reply = TEXT_Printf("Sleep %dms", static_cast<int>(milliseconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Polls every 5 ms until the target halts or the timeout runs out. Either way there is no reply,
// and only a timeout is logged. With a timeout of 0, a target that is not halted at the first poll
// times out at once.
void waitForHalt(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t timeout;
    if (!args.number(timeout, reply))
        return;
    // The probe lock is held across the whole wait, so other users of the probe wait as long as
    // the timeout.
    ProbeLockGuard guard(context.probe.lock);
    const auto start = std::chrono::steady_clock::now();
    while (!context.target.haltPoll()) {
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout)) {
            GDBLOG_Out("...Timeout while waiting for target to halt\n");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// "<Name> [= <Value> | = (<Address>)]". Without a value it reads the register; otherwise it writes
// it. Without a connected target, a read reports 0 and a write touches nothing but still replies.
void coreRegister(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    ProbeLockGuard guard(context.probe.lock);
    const VentrixArm& arm = context.probe.arm;
    const bool connected = context.probe.targetConnected;
    // With the probe closed, the kind is Other, names stays empty, and every name is reported as
    // unsupported.
    const CoreKind kind = context.probe.open ? ARCH_CoreKind(arm.GetDeviceFamily()) : CoreKind::Other;
    std::span<const RegisterName> names;
    if (kind == CoreKind::Arm)
        names = armRegisterNames;
    else if (kind == CoreKind::CortexM)
        names = cortexMRegisterNames;
    // The first table entry whose name the cursor accepts wins.
    const auto found =
        std::find_if(names.begin(), names.end(), [&](const RegisterName& n) { return args.word(n.name); });
    if (found == names.end()) {
        reply = "Unsupported register !";
        return;
    }
    const int index = found->index;
    if (args.atEnd()) {
        const uint32_t value = connected ? arm.ReadReg(index) : 0;
        reply = TEXT_Printf("Reading register (%s = 0x%.8X)", arm.GetRegisterName(index), value);
        return;
    }
    // The '=' before the value is optional.
    args.skip('=');
    uint32_t value;
    // "(<Address>)" loads the value from the 32-bit word at that address. The read goes through
    // accessQuietly, and a failed read, or a target that is not connected, becomes this reply.
    if (args.skip('(')) {
        uint32_t address;
        if (!args.number(address, reply))
            return;
        if (!connected || !accessQuietly(arm, [&] { return arm.ReadMemU32(address, 1, &value, nullptr) == 1; })) {
            reply = TEXT_Printf("Failed to read memory from address 0x%.8X", address);
            return;
        }
    } else if (!args.number(value, reply)) {
        return;
    }
    if (connected)
        arm.WriteReg(index, value);
    reply = TEXT_Printf("Writing register (%s = 0x%.8X)", arm.GetRegisterName(index), value);
}

// Reads every ARM register index from 0 up to R14_UND when the target is connected, then prints
// the banks. USR and FIQ show R8 to R14, while SVC, ABT, IRQ and UND show only R13, R14 and SPSR.
// The ARM indices are used whatever the core kind.
void registerDump(MonitorContext& context, CommandCursor&, std::string& reply)
{
    // Zeroed, so a target that is not connected prints all zeros.
    uint32_t v[VENTRIXARM_ARM_REG_R14_UND + 1] = {};
    whenTargetConnected(context, [&] {
        for (int i = 0; i < std::ssize(v); ++i)
            v[i] = context.probe.arm.ReadReg(i);
    });
    // Rn of a mode, and a mode's R13, R14 and SPSR.
    const auto reg = [&](uint32_t mode, int n) { return v[ARCH_ArmRegisterIndex(mode, n)]; };
    const auto bank = [&](uint32_t mode, int spsr) {
        return TEXT_Printf("R13=%.8X, R14=%.8X, SPSR=%.8X", reg(mode, 13), reg(mode, 14), v[spsr]);
    };
    // Used for USR and for FIQ, the two modes printed with their own R8 to R12.
    const auto high = [&](uint32_t mode) {
        return TEXT_Printf("R8 =%.8X, R9 =%.8X, R10=%.8X, R11 =%.8X, R12 =%.8X\n     R13=%.8X, R14=%.8X", reg(mode, 8),
                           reg(mode, 9), reg(mode, 10), reg(mode, 11), reg(mode, 12), reg(mode, 13), reg(mode, 14));
    };
    // The CPSR appears both as a number and as the text ARCH_ArmStateText makes from it.
    const uint32_t cpsr = v[VENTRIXARM_ARM_REG_CPSR];
    reply =
        TEXT_Printf("PC = %.8X, CPSR = %.8X (%s)\nR0 = %.8X, R1 = %.8X, R2 = %.8X, R3 = %.8X\nR4 = %.8X, R5 = %.8X, "
                    "R6 = %.8X, R7 = %.8X\nUSR: %s\nFIQ: %s, SPSR=%.8X\nSVC: %s\nABT: %s\nIRQ: %s\nUND: %s",
                    v[VENTRIXARM_ARM_REG_PC], cpsr, ARCH_ArmStateText(cpsr, " ").c_str(), v[0], v[1], v[2], v[3], v[4],
                    v[5], v[6], v[7], high(ARM_MODE_USR).c_str(), high(ARM_MODE_FIQ).c_str(),
                    v[VENTRIXARM_ARM_REG_SPSR_FIQ], bank(ARM_MODE_SVC, VENTRIXARM_ARM_REG_SPSR_SVC).c_str(),
                    bank(ARM_MODE_ABT, VENTRIXARM_ARM_REG_SPSR_ABT).c_str(),
                    bank(ARM_MODE_IRQ, VENTRIXARM_ARM_REG_SPSR_IRQ).c_str(),
                    bank(ARM_MODE_UND, VENTRIXARM_ARM_REG_SPSR_UND).c_str());
}

// "<a>,<b>,<c>,<d> [= <Value>]" with optional commas. A '=' after the four fields makes the
// command a write. Without a connected target, a read reports 0 and a write is not done but is
// still reported.
void cp15Register(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t fields[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            args.skip(',');
        if (!args.number(fields[i], reply))
            return;
    }
    // Each field is cut to 8 bits, so 0x105 is passed and printed as 5.
    const auto field = [&](int i) { return static_cast<uint8_t>(fields[i]); };
    uint32_t value = 0;
    const bool write = args.skip('=');
    if (write && !args.number(value, reply))
        return;
    whenTargetConnected(context, [&] {
        if (write)
            context.probe.arm.CP15_WriteEx(field(0), field(1), field(2), field(3), value);
        else
            context.probe.arm.CP15_ReadEx(field(0), field(1), field(2), field(3), &value);
    });
    reply = TEXT_Printf(write ? "Writing CP15 register (%d,%d,%d,%d = 0x%.8X)"
                              : "Reading CP15 register (%d,%d,%d,%d = 0x%.8X)",
                        field(0), field(1), field(2), field(3), value);
}

// "<Index>, <Value>" (comma optional) only writes; the reply is given even when no target is
// connected.
void iceRegister(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t index;
    uint32_t value;
    if (!args.number(index, reply))
        return;
    args.skip(',');
    if (!args.number(value, reply))
        return;
    whenTargetConnected(context, [&] { context.probe.arm.WriteICEReg(static_cast<int>(index), value, 0); });
    reply = TEXT_Printf("Writing ICE register #0x%.2X (Value = 0x%.8X)", index, value);
}

}  // namespace monitor
