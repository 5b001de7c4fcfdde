/*
 * Executes the current project's CPU init sequence on a VentrixArm probe, one logged step at a
 * time. INITSEQ_Run walks the steps, clamps their two values with the action descriptors, shows
 * and logs each step's text, and passes the action index to Perform. Perform drives the probe and
 * returns failure text or nothing. One 32-bit variable, gVar, is shared across steps: Read actions
 * load it, Var AND/OR/XOR change it, Var BEQ/BNE test it for zero, and Var Write actions store it
 * to memory. INITSEQ_Run never resets gVar, so it carries over between runs unless INITSEQ_SetVar
 * sets it.
 */
#include "project/InitSequence.h"

#include "frame/Log.h"
#include "frame/Status.h"
#include "platform/Time.h"

#include <atomic>
#include <cstdio>
#include <optional>

namespace {

// Atomic, so each access through INITSEQ_GetVar/SetVar and each Var operation is indivisible.
std::atomic<uint32_t> gVar{0};

// The enumerator order must match the order of kActions in InitActions.cpp, because one stored
// index selects both the descriptor and the case in Perform.
enum Action : int {
    kDelay,
    kDisableMMU,
    kDisableChecks,
    kEnableChecks,
    kGo,
    kHalt,
    kReset,
    kRead8,
    kRead16,
    kRead32,
    kAllowRemoteRead,
    kAllowRemoteWrite,
    kVerify8,
    kVerify16,
    kVerify32,
    kWrite8,
    kWrite16,
    kWrite32,
    kWriteVerify8,
    kWriteVerify16,
    kWriteVerify32,
    kWriteRegister,
    kWriteJtagIr,
    kWriteJtagDr,
    kVarAnd,
    kVarOr,
    kVarXor,
    kVarBeq,
    kVarBne,
    kVarWrite8,
    kVarWrite16,
    kVarWrite32,
};

using Failure = std::optional<std::string>;

// The reply buffer is filled but never inspected, so a command's outcome never fails the step.
void Command(const VentrixArm& arm, const char* format, uint32_t value)
{
    char command[64];
    char reply[64] = {};
    std::snprintf(command, sizeof command, format, value);
    arm.ExecCommand(command, reply, sizeof reply);
}

// Reads one item of 1, 2 or 4 bytes; nothing when the probe reports a failure.
std::optional<uint32_t> Read(const VentrixArm& arm, int bytes, uint32_t address)
{
    uint8_t status = 0;
    uint32_t value = 0;
    // Any width other than 1 or 2 reads a 32-bit item.
    if (bytes == 1) {
        uint8_t v = 0;
        arm.ReadMemU8(address, 1, &v, &status);
        value = v;
    } else if (bytes == 2) {
        uint16_t v = 0;
        arm.ReadMemU16(address, 1, &v, &status);
        value = v;
    } else {
        arm.ReadMemU32(address, 1, &value, &status);
    }
    if (status != 0) {
        return std::nullopt;
    }
    return value;
}

void Write(const VentrixArm& arm, int bytes, uint32_t address, uint32_t value)
{
    if (bytes == 1) {
        arm.WriteU8(address, static_cast<uint8_t>(value));
    } else if (bytes == 2) {
        arm.WriteU16(address, static_cast<uint16_t>(value));
    } else {
        arm.WriteU32(address, value);
    }
}

Failure Verify(const VentrixArm& arm, int bytes, uint32_t address, uint32_t expected)
{
    const auto found = Read(arm, bytes, address);
    if (!found) {
        return "Could not read target memory";
    }
    if (*found != expected) {
        char format[160];
        char text[192];
        // Built in two passes. The first pass builds the format with a digit count of twice the
        // width, and each %% survives as %. The second pass fills in the values. For 2 bytes the
        // pieces become 0x%.4X, for example "Expected: 0x1234, Found: 0x0000".
        std::snprintf(format, sizeof format,
                      "Verification failed @ addr 0x%%.8X: Expected: 0x%%.%dX, Found: 0x%%.%dX\n"
                      "during executing of user connection sequence",
                      bytes * 2, bytes * 2);
        std::snprintf(text, sizeof text, format, address, expected, *found);
        return text;
    }
    return std::nullopt;
}

// next arrives preset to the following step, and only a taken branch replaces it. A target index
// at or past the step count ends the loop, and the run counts as successful.
void Branch(bool taken, int& next, uint32_t index)
{
    if (taken) {
        next = static_cast<int>(index);
        LOG_Out("Branch operation performed");
    }
}

// Item size of the 8/16/32-bit action triples.
int Width(int action, int first)
{
    // The offset from the 8-bit member of the triple picks the size: kRead32 - kRead8 = 2, and 1
    // << 2 = 4 bytes.
    return 1 << (action - first);
}

Failure Perform(const VentrixArm& arm, DisableMmuFn disableMmu, int action, int& next, uint32_t v0, uint32_t v1)
{
    switch (action) {
    // The delay is taken from the second parameter slot, in milliseconds.
    case kDelay: TIME_Sleep(v1); return std::nullopt;
    case kDisableMMU: {
        if (!disableMmu) {
            return "Disable MMU is not available";
        }
        // The callback returns null on success and failure text otherwise.
        const char* failure = disableMmu();
        return failure ? Failure(failure) : std::nullopt;
    }
    case kDisableChecks: Command(arm, "SetCheckModeAfterRead = %u", 0); return std::nullopt;
    case kEnableChecks: Command(arm, "SetCheckModeAfterRead = %u", 1); return std::nullopt;
    case kGo: arm.Go(); return std::nullopt;
    case kHalt: arm.Halt(); return std::nullopt;
    // Type and delay are set before Reset is called, so the reset uses them.
    case kReset:
        arm.SetResetType(static_cast<int>(v0));
        arm.SetResetDelay(static_cast<int>(v1));
        arm.ResetPullsRESET(1);
        arm.Reset();
        return std::nullopt;
    case kRead8:
    case kRead16:
    case kRead32: {
        const auto value = Read(arm, Width(action, kRead8), v0);
        if (!value) {
            return "Could not read target memory";
        }
        // The value read, zero-extended to 32 bits, replaces gVar.
        gVar = *value;
        return std::nullopt;
    }
    case kAllowRemoteRead: Command(arm, "SetAllowRemoteRead = %u", v1); return std::nullopt;
    case kAllowRemoteWrite: Command(arm, "SetAllowRemoteWrite = %u", v1); return std::nullopt;
    case kVerify8:
    case kVerify16:
    case kVerify32: return Verify(arm, Width(action, kVerify8), v0, v1);
    case kWrite8:
    case kWrite16:
    case kWrite32: Write(arm, Width(action, kWrite8), v0, v1); return std::nullopt;
    case kWriteVerify8:
    case kWriteVerify16:
    case kWriteVerify32:
        // Writes, then reads back the same width and compares the result with the written value.
        Write(arm, Width(action, kWriteVerify8), v0, v1);
        return Verify(arm, Width(action, kWriteVerify8), v0, v1);
    case kWriteRegister: arm.WriteReg(static_cast<int>(v0), v1); return std::nullopt;
    case kWriteJtagIr:
        arm.StoreCmd(static_cast<uint8_t>(v0));
        arm.WriteBits();
        return std::nullopt;
    case kWriteJtagDr:
        // v0 is the bit count (1..32) and v1 is the data.
        arm.StoreData(v1, static_cast<int>(v0));
        arm.WriteBits();
        return std::nullopt;
    case kVarAnd: gVar &= v1; return std::nullopt;
    case kVarOr: gVar |= v1; return std::nullopt;
    case kVarXor: gVar ^= v1; return std::nullopt;
    // For both branches, v0 is the target step index.
    case kVarBeq: Branch(gVar == 0, next, v0); return std::nullopt;
    case kVarBne: Branch(gVar != 0, next, v0); return std::nullopt;
    case kVarWrite8:
    case kVarWrite16:
    // gVar is truncated to the item width before writing.
    case kVarWrite32: Write(arm, Width(action, kVarWrite8), v0, gVar); return std::nullopt;
    // Indices outside the enumeration do nothing and succeed.
    default: return std::nullopt;
    }
}

std::string StepText(const InitAction& action, uint32_t v0, uint32_t v1)
{
    // For example, a 16-bit write with 0x20000000 and 0x12 reads "Executing <name> (0x20000000,
    // 0x0012)". An action with no parameters gives empty parentheses.
    std::string text = "Executing " + std::string(action.name) + " (";
    const bool has0 = action.param[0].kind != ParamKind::None;
    const bool has1 = action.param[1].kind != ParamKind::None;
    if (has0) {
        text += INITSEQ_ParamText(action.param[0], v0);
    }
    if (has0 && has1) {
        text += ", ";
    }
    if (has1) {
        text += INITSEQ_ParamText(action.param[1], v1);
    }
    return text + ")";
}

}  // namespace

uint32_t INITSEQ_GetVar()
{
    return gVar;
}

void INITSEQ_SetVar(uint32_t value)
{
    gVar = value;
}

int INITSEQ_Run(const VentrixArm& arm, DisableMmuFn disableMmu)
{
    const ProjectCPU cpu = PROJECT_GetCPU();
    // Runs at most PROJECT_MAX_INIT_STEPS steps, whatever NumInitSteps says.
    const int count = static_cast<int>(std::min<uint32_t>(cpu.NumInitSteps, PROJECT_MAX_INIT_STEPS));
    LOG_BeginOp("Initializing CPU core (Init sequence) ...");
    int step = 0;
    for (int executed = 0; step < count; ++executed) {
        // Counts executed steps rather than positions, so a branch that keeps jumping back ends
        // with an error instead of looping forever.
        if (executed == INITSEQ_MAX_EXECUTED_STEPS) {
            LOG_Error("Init sequence stopped after " + std::to_string(executed)
                      + " executed steps: the branch to step #" + std::to_string(step) + " never ends the loop");
            // Closes the outer operation opened before the loop, as each early return does.
            LOG_EndOp("");
            return -1;
        }
        const InitStep& s = cpu.aInitStep[static_cast<size_t>(step)];
        const InitAction* action = INITSEQ_GetAction(s.Action);
        // An unknown action index is shown and clamped as the first action. Perform still receives
        // the raw index and does nothing for it.
        if (!action) {
            action = INITSEQ_GetAction(0);
        }
        const uint32_t v0 = INITSEQ_ClampParam(action->param[0], s.Value0);
        const uint32_t v1 = INITSEQ_ClampParam(action->param[1], s.Value1);
        const std::string text = StepText(*action, v0, v1);
        STATUS_SetText(text, 0);
        LOG_BeginOp(text);
        int next = step + 1;
        const Failure failure = Perform(arm, disableMmu, s.Action, next, v0, v1);
        LOG_EndOp("");
        if (failure) {
            LOG_Error(*failure);
        }
        // The stop depends on LOG_HasError rather than on failure alone, so any error logged
        // during the step ends the run.
        if (LOG_HasError()) {
            LOG_EndOp("");
            return -1;
        }
        step = next;
    }
    LOG_EndOp("Initialized successfully");
    return 0;
}
