/*
 * Runs a Cortex-M0 or Cortex-M3 on the emulation engine and lays the architecture's exception
 * model over it. Engine hooks (onInterrupt, invalidAccess, onFault) only record what happened;
 * onInterrupt stops the engine so afterEmulation can later turn the record into an SVC, an
 * exception return or a fault. fault() and supervisorCall() pick the target exception, escalating
 * to HardFault or locking up, and enter() stacks the frame and jumps to the vector. Between runs,
 * service() carries out a requested reset, advances SysTick, ends sleep or lockup and takes the
 * most urgent pending exception. timeNeeds() and interruptDue() tell the run loop when only the
 * mask registers hold an exception back.
 */
#include "CortexMCore.h"

#include "CortexMRegs.h"

#include <algorithm>

namespace ventrix::sim {
namespace {

using namespace cortexm;

// Maps the debugger's register index (the numbering of regName) to the engine's register id. 0
// means no engine register: 19 (RAZ), 20 (CFBP) and out-of-range indices, which callers treat as
// failure. R0–R12 rely on being consecutive in the engine's numbering.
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

// Exceptions the engine reports through its interrupt hook.
constexpr uint32_t kExcpUndefined = 1, kExcpSvc = 2, kExcpPrefetchAbort = 3, kExcpDataAbort = 4, kExcpBkpt = 7,
                   kExcpExceptionExit = 8, kExcpNoCoprocessor = 17, kExcpInvalidState = 18, kExcpUnaligned = 22;

// Instruction fetches from the Peripheral, Device and System regions of the
// default memory map are execute-never (ARMv7-M ARM B3.1, ARMv6-M ARM B3.1).
bool inExecuteNeverRegion(uint32_t addr)
{
    // 0x40000000–0x5FFFFFFF is the Peripheral region and everything from 0xA0000000 up is Device
    // or System. For example, 0xE000E000 is execute-never, while 0x20000000 is not.
    return (addr >= 0x40000000u && addr < 0x60000000u) || addr >= 0xA0000000u;
}

}  // namespace

// With no configured line count, the NVIC gets 64 lines on the M3 and 32 on the M0.
CortexMCore::CortexMCore(CoreKind kind, const CortexMConfig& config)
    : Core(kind, false),
      nvic_(kind == CoreKind::CortexM3,
            config.interruptLines ? config.interruptLines : (kind == CoreKind::CortexM3 ? 64 : 32), config.priorityBits)
{
    // If the base core could not set up its engine, nothing is mapped or hooked.
    if (!ok())
        return;
    mapMmio(kPpbBase, kPpbSize, &CortexMCore::ppbRead, &CortexMCore::ppbWrite, this);
    // A hook range with begin greater than end covers every address, so each invalid access
    // reaches invalidAccess.
    uc_hook_add(uc_, &invalidHook_, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&CortexMCore::invalidAccess), this, 1,
                0);
    // Set here rather than in doReset, since the debug registers survive system resets.
    dwtCtrl_ = v7m() ? kDwtCtrlM3 : kDwtCtrlM0;
}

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
    // The two pseudo registers have no engine counterpart.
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
        // CFBP packs CONTROL, FAULTMASK, BASEPRI and PRIMASK into bytes 3 to 0. For example,
        // CONTROL 2 with PRIMASK 1 reads 0x02000001.
        value = (c & 0xFF) << 24 | (f & 0xFF) << 16 | (b & 0xFF) << 8 | (p & 0xFF);
        return true;
    }
    // The M0 has no BASEPRI or FAULTMASK: they read 0, and writes to them are accepted and
    // dropped.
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
        // Writes the four mask registers in turn, and the chain stops at the first one that fails.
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

// Engine errors are not reported; on a failed read the result falls back to the initial 0.
uint32_t CortexMCore::reg(int ucReg)
{
    uint32_t v = 0;
    uc_reg_read(uc_, ucReg, &v);
    return v;
}

void CortexMCore::setReg(int ucReg, uint32_t value)
{
    uc_reg_write(uc_, ucReg, &value);
}

uint64_t CortexMCore::startAddress()
{
    // Bit 0 set so the engine starts in Thumb state.
    return reg(UC_ARM_REG_PC) | 1u;
}

// Reset (B1.5.5): the registers, the system control space but its debug
// registers, and the vector table at 0 (VTOR resets to 0).
void CortexMCore::doReset()
{
    // R0–R12 are cleared; R13–R15 are set from the vector table below.
    for (int i = 0; i <= 12; ++i)
        doWriteReg(i, 0);
    setReg(UC_ARM_REG_XPSR, kXpsrThumb);  // Thread mode first, so the CONTROL write selects the stack
    setReg(UC_ARM_REG_CONTROL, 0);
    setReg(UC_ARM_REG_PRIMASK, 0);
    if (v7m()) {
        setReg(UC_ARM_REG_BASEPRI, 0);
        setReg(UC_ARM_REG_FAULTMASK, 0);
    }
    uint32_t sp = 0, entry = 0;
    // The initial MSP is word 0 and the entry point is word 4 of the table at address 0. A failed
    // load leaves 0.
    loadWord(0, sp);
    loadWord(4, entry);
    // The low two bits are dropped, so 0x20001003 becomes 0x20001000.
    setReg(UC_ARM_REG_MSP, sp & ~3u);
    setReg(UC_ARM_REG_LR, 0xFFFFFFFF);
    setReg(UC_ARM_REG_PC, entry | 1u);
    nvic_.reset();
    sysTick_.reset();
    // Sets SysTick's reference to the current cycle, so it counts from the reset.
    sysTick_.update(cycles());
    vtor_ = 0;
    ccr_ = v7m() ? kCcrStkAlign : kCcrM0;
    scr_ = actlr_ = cfsr_ = hfsr_ = mmfar_ = bfar_ = 0;
    // DHCSR, DEMCR and the DWT registers are left as they were.
    lockedUp_ = resetRequested_ = resetDevices_ = false;
    pending_ = Pending::None;
    faultAddress_.reset();
}

uint32_t CortexMCore::maskInterrupts()
{
    // Returns the previous PRIMASK bit so restoreInterrupts can bring it back after the run.
    const uint32_t previous = reg(UC_ARM_REG_PRIMASK);
    setReg(UC_ARM_REG_PRIMASK, 1);
    return previous & 1;
}

void CortexMCore::restoreInterrupts(uint32_t maskBits)
{
    setReg(UC_ARM_REG_PRIMASK, maskBits & 1);
}

bool CortexMCore::haltsAfterReset()
{
    return (demcr_ & kVcCoreReset) != 0;
}

int CortexMCore::executionPriority()
{
    // Smaller numbers are more urgent, so the lower of the active exception's priority and the
    // masks' boost governs.
    return std::min(nvic_.activePriority(), maskPriority(reg(UC_ARM_REG_PRIMASK) & 1));
}

int CortexMCore::maskPriority(bool primask)
{
    // ARMv6-M has only PRIMASK.
    if (!v7m())
        return nvic_.boostPriority(primask, 0, false);
    return nvic_.boostPriority(primask, static_cast<uint8_t>(reg(UC_ARM_REG_BASEPRI)), reg(UC_ARM_REG_FAULTMASK) & 1);
}

void CortexMCore::setInterruptLine(unsigned line, bool asserted)
{
    nvic_.setLine(line, asserted);
    // Deasserting a line never calls for service; asserting one does.
    if (asserted)
        requestService();
}

void CortexMCore::updateSysTick()
{
    // A true result from update means SysTick fired since the last update, which pends its
    // exception.
    if (sysTick_.update(cycles())) {
        nvic_.setPending(Nvic::kSysTick, true);
        requestService();
    }
}

// --- Exception entry and return -------------------------------------------

bool CortexMCore::pushFrame(uint32_t returnAddress, uint32_t& excReturn)
{
    const uint32_t xpsr = reg(UC_ARM_REG_XPSR);
    const bool handler = (xpsr & kIpsrMask) != 0;
    // PSP is used only in Thread mode with CONTROL.SPSEL set, since Handler mode always stacks on
    // MSP.
    const bool processStack = !handler && (reg(UC_ARM_REG_CONTROL) & kControlSpsel);
    const int spReg = processStack ? UC_ARM_REG_PSP : UC_ARM_REG_MSP;
    const uint32_t sp = reg(spReg);
    // A stack not 8-byte aligned is realigned always on the M0, and on the M3 only while
    // CCR.STKALIGN is set. The xPSR bit saved in the frame lets the return undo this.
    const bool realign = (sp & 4) && (!v7m() || (ccr_ & kCcrStkAlign));
    const uint32_t frame = (sp - kFrameSize) & ~(realign ? 4u : 0u);
    const uint32_t words[8] = {reg(UC_ARM_REG_R0),  reg(UC_ARM_REG_R1),
                               reg(UC_ARM_REG_R2),  reg(UC_ARM_REG_R3),
                               reg(UC_ARM_REG_R12), reg(UC_ARM_REG_LR),
                               returnAddress & ~1u, (xpsr & ~kXpsrAlign) | (realign ? kXpsrAlign : 0)};
    bool ok = true;
    for (uint32_t i = 0; i < 8; ++i)
        ok = storeWord(frame + 4 * i, words[i]) && ok;
    setReg(spReg, frame);  // the stack pointer moves on even when stacking failed
    // EXC_RETURN records the mode and stack to come back to.
    excReturn = handler ? kExcReturnHandler : processStack ? kExcReturnThreadPsp : kExcReturnThreadMsp;
    return ok;
}

void CortexMCore::setMode(uint32_t xpsr, bool processStack)
{
    const uint32_t control = reg(UC_ARM_REG_CONTROL);
    if (processStack) {
        setReg(UC_ARM_REG_XPSR, xpsr);  // Thread mode on the main stack, then the switch to the process stack
        setReg(UC_ARM_REG_CONTROL, control | kControlSpsel);
    } else {
        setReg(UC_ARM_REG_CONTROL, control & ~kControlSpsel);  // in Thread mode this selects the main stack
        setReg(UC_ARM_REG_XPSR, xpsr);
    }
}

std::optional<StopReason> CortexMCore::enter(int exception, uint32_t returnAddress, uint32_t catchBit,
                                             std::optional<uint32_t> lr)
{
    // With `lr` given, nothing is pushed and LR becomes that value. This is how a failed vector
    // fetch re-enters HardFault without stacking twice.
    uint32_t excReturn = lr.value_or(0);
    const bool stacked = lr || pushFrame(returnAddress, excReturn);
    uint32_t vector = 0;
    // The vector sits at VTOR plus four times the exception number. For example, SysTick (15) with
    // VTOR 0 reads address 0x3C.
    if (!loadWord((vtor_ & ~3u) + 4u * static_cast<uint32_t>(exception), vector)) {
        // A HardFault vector that cannot be read leaves nowhere to go, so the core locks up.
        if (exception == Nvic::kHardFault) {
            lockUp();
            return std::nullopt;
        }
        hfsr_ |= kHfsrVectTbl;
        return enter(Nvic::kHardFault, returnAddress, kVcHardErr, excReturn);
    }
    nvic_.acknowledge(exception);
    setReg(UC_ARM_REG_LR, excReturn);
    setReg(UC_ARM_REG_PC, vector);
    // IPSR takes the exception number. The IT bits are cleared, and Thumb comes from bit 0 of the
    // vector. Handler mode always runs on MSP.
    const uint32_t xpsr = reg(UC_ARM_REG_XPSR) & ~(kIpsrMask | kXpsrIt | kXpsrThumb);
    setMode(xpsr | static_cast<uint32_t>(exception) | ((vector & 1) ? kXpsrThumb : 0), false);
    requestService();  // an exception of higher priority arriving meanwhile preempts before the first instruction
    if (!stacked) {
        // A stacking error is a derived exception of the entry (B1.5.6).
        const Fault stacking = v7m() ? Fault{Nvic::kBusFault, kBfsrStkErr, kVcIntErr, std::nullopt}
                                     : Fault{Nvic::kHardFault, 0, kVcHardErr, std::nullopt};
        // A stacking error while entering HardFault or NMI cannot escalate further.
        if (exception == Nvic::kHardFault || exception == Nvic::kNmi) {
            lockUp();
            return std::nullopt;
        }
        return fault(stacking, vector);
    }
    // With the default catchBit of 0, the entry never halts. Otherwise a set DEMCR bit halts the
    // core with DFSR.VCATCH.
    if (catchBit & demcr_) {
        dfsr_ |= kDfsrVCatch;
        return StopReason::VectorCatch;
    }
    return std::nullopt;
}

std::optional<StopReason> CortexMCore::fault(const Fault& f, uint32_t returnAddress, std::optional<uint32_t> lr)
{
    int target = Nvic::kHardFault;
    uint32_t catchBit = kVcHardErr;
    // On the M0 every fault is a HardFault and no fault status registers are written.
    if (v7m()) {
        cfsr_ |= f.cfsr;
        // MMFAR and BFAR change only when the fault carries an address and sets status bits of
        // their class.
        if (f.address && (f.cfsr & kMmfsrMask))
            mmfar_ = *f.address;
        if (f.address && (f.cfsr & kBfsrMask))
            bfar_ = *f.address;
        target = f.exception;
        catchBit = f.catchBit;
    }
    const int executing = executionPriority();
    // A configurable fault is taken only if it is enabled and its group priority is strictly more
    // urgent than the current execution priority.
    if (target != Nvic::kHardFault
        && (!nvic_.enabled(target) || nvic_.groupPriority(nvic_.priority(target)) >= executing)) {
        target = Nvic::kHardFault;  // escalation (B1.5.3)
        catchBit = kVcHardErr;
        if (v7m())
            hfsr_ |= kHfsrForced;
    }
    // Once the core already runs at HardFault's priority or above (in HardFault or NMI), a
    // HardFault cannot preempt.
    if (target == Nvic::kHardFault && executing <= nvic_.priority(Nvic::kHardFault)) {
        lockUp();
        return std::nullopt;
    }
    return enter(target, returnAddress, catchBit, lr);
}

std::optional<StopReason> CortexMCore::supervisorCall(uint32_t returnAddress)
{
    const int executing = executionPriority();
    // SVC is synchronous, so it must preempt at once or escalate.
    if (nvic_.groupPriority(nvic_.priority(Nvic::kSvCall)) < executing)
        return enter(Nvic::kSvCall, returnAddress);
    // An SVC that cannot be taken at the current priority escalates to HardFault.
    if (executing <= nvic_.priority(Nvic::kHardFault)) {
        lockUp();
        return std::nullopt;
    }
    if (v7m())
        hfsr_ |= kHfsrForced;
    return enter(Nvic::kHardFault, returnAddress, kVcHardErr);
}

std::optional<StopReason> CortexMCore::exceptionReturn(uint32_t excReturn)
{
    const int returning = static_cast<int>(reg(UC_ARM_REG_IPSR) & kIpsrMask);
    // The low nibble of EXC_RETURN selects the target: 1 is Handler mode on MSP, 9 is Thread on
    // MSP and D is Thread on PSP. Anything else is invalid.
    const bool toHandler = (excReturn & 0xF) == 0x1;
    const bool processStack = (excReturn & 0xF) == 0xD;
    const bool valid = toHandler || processStack || (excReturn & 0xF) == 0x9;
    // Returning to Thread is allowed only from the last active exception, unless
    // CCR.NONBASETHRDENA is set on the M3.
    const bool nestingOk = toHandler || nvic_.activeCount() == 1 || (v7m() && (ccr_ & kCcrNonBaseThrdEna));
    const Fault invalidReturn{Nvic::kUsageFault, kUfsrInvPc, kVcStatErr, std::nullopt};
    if (!nvic_.active(returning) || !valid || !nestingOk) {
        nvic_.setActive(returning, false);
        // The returning exception is deactivated and the fault is entered without stacking. The
        // old frame stays, and LR holds EXC_RETURN with its top nibble forced to F.
        return fault(invalidReturn, 0, 0xF0000000u | excReturn);
    }
    // Read before deactivation, for sleep-on-exit below.
    const bool lastActive = nvic_.activeCount() == 1;
    nvic_.setActive(returning, false);
    // Every return except from NMI clears FAULTMASK.
    if (v7m() && returning != Nvic::kNmi)
        setReg(UC_ARM_REG_FAULTMASK, 0);
    requestService();  // what the returning exception held back may now be taken

    const int spReg = processStack ? UC_ARM_REG_PSP : UC_ARM_REG_MSP;
    const uint32_t frame = reg(spReg);
    uint32_t words[8];
    bool ok = true;
    for (uint32_t i = 0; i < 8; ++i)
        ok = loadWord(frame + 4 * i, words[i]) && ok;
    if (!ok) {
        const Fault unstacking = v7m() ? Fault{Nvic::kBusFault, kBfsrUnstkErr, kVcIntErr, std::nullopt}
                                       : Fault{Nvic::kHardFault, 0, kVcHardErr, std::nullopt};
        // The returning exception is already inactive, and the fault reuses the same EXC_RETURN
        // without new stacking.
        return fault(unstacking, 0, excReturn);
    }
    const uint32_t psr = words[7];
    const bool realigned = (psr & kXpsrAlign) && (!v7m() || (ccr_ & kCcrStkAlign));
    // Adds back the 4 bytes of a realignment that the saved xPSR bit records.
    setReg(spReg, (frame + kFrameSize) | (realigned ? 4u : 0u));
    static const int kFrameRegs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                                      UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
    for (int i = 0; i < 6; ++i)
        setReg(kFrameRegs[i], words[i]);
    setReg(UC_ARM_REG_PC, words[6]);
    setMode(psr & ~kXpsrAlign, processStack);
    // The popped IPSR must fit the mode returned to.
    if (toHandler == ((psr & kIpsrMask) == 0)) {
        setMode((psr & ~(kXpsrAlign | kIpsrMask)) | static_cast<uint32_t>(returning), false);
        return fault(invalidReturn, words[6]);
    }
    // Sleep-on-exit applies only to the return to Thread from the last active exception.
    if (!toHandler && lastActive && (scr_ & kScrSleepOnExit))
        sleep();
    return std::nullopt;
}

// Lockup (B1.5.15): the core executes nothing until a reset, a debug halt or
// an NMI that preempts; the PC reads 0xFFFFFFFE. It sleeps meanwhile, and a
// halt, which ends the sleep, ends the lockup.
void CortexMCore::lockUp()
{
    lockedUp_ = true;
    // PC is set to kLockupPc, the value the PC reads during lockup.
    setReg(UC_ARM_REG_PC, kLockupPc);
    sleep();
}

void CortexMCore::systemReset(bool devices)
{
    // Devices are reset first, and only when asked to and a system is attached. wake() then ends
    // any WFI or lockup sleep.
    if (devices && system_)
        system_->resetDevices();
    doReset();
    wake();
}

bool CortexMCore::executeNever(uint32_t addr) const
{
    return inExecuteNeverRegion(addr);
}

CortexMCore::Fault CortexMCore::fetchFault(uint32_t addr) const
{
    // Execute-never fetches are MemManage access violations; other failed fetches are BusFaults.
    if (inExecuteNeverRegion(addr))
        return {Nvic::kMemManage, kMmfsrIAccViol, kVcMmErr, std::nullopt};
    return {Nvic::kBusFault, kBfsrIBusErr, kVcBusErr, std::nullopt};
}

// --- Engine events ----------------------------------------------------------

bool CortexMCore::invalidAccess(uc_engine*, uc_mem_type type, uint64_t addr, int, int64_t, void* user)
{
    auto* self = static_cast<CortexMCore*>(user);
    // Fetch failures are not recorded, since their fault takes its address from the PC.
    if (type != UC_MEM_FETCH_UNMAPPED && type != UC_MEM_FETCH_PROT)
        self->faultAddress_ = static_cast<uint32_t>(addr);
    // Returning false leaves the access failing, so the engine stops with an error that onFault
    // handles.
    return false;
}

bool CortexMCore::onInterrupt(uint32_t intno)
{
    switch (intno) {
    case kExcpBkpt:
        dfsr_ |= kDfsrBkpt;
        // BKPT halts instead of being turned into an exception, and the engine is not stopped
        // here.
        haltFromHook(StopReason::Breakpoint);
        return false;
    case kExcpSvc:
        pending_ = Pending::Svc;
        pendingValue_ = pc();  // the instruction after the SVC
        break;
    case kExcpExceptionExit:  // a branch to EXC_RETURN in Handler mode; the Thumb bit holds its bit 0
        pending_ = Pending::ExceptionReturn;
        // The engine moves bit 0 of the EXC_RETURN value into the Thumb bit, which is folded back
        // here.
        pendingValue_ = pc() | ((reg(UC_ARM_REG_XPSR) & kXpsrThumb) ? 1u : 0u);
        break;
    default:
        pending_ = Pending::Fault;
        switch (intno) {
        case kExcpNoCoprocessor: pendingFault_ = {Nvic::kUsageFault, kUfsrNoCp, kVcNoCpErr, std::nullopt}; break;
        case kExcpInvalidState: pendingFault_ = {Nvic::kUsageFault, kUfsrInvState, kVcStatErr, std::nullopt}; break;
        case kExcpUnaligned:
        // Data aborts are reported as unaligned UsageFaults.
        case kExcpDataAbort: pendingFault_ = {Nvic::kUsageFault, kUfsrUnaligned, kVcChkErr, std::nullopt}; break;
        case kExcpPrefetchAbort: pendingFault_ = fetchFault(pc()); break;
        case kExcpUndefined:
        default: pendingFault_ = {Nvic::kUsageFault, kUfsrUndefInstr, kVcStatErr, std::nullopt}; break;
        }
    }
    // The exception itself is taken outside the hook, in afterEmulation.
    stopEngine();
    return true;
}

std::optional<StopReason> CortexMCore::afterEmulation()
{
    const Pending what = pending_;
    // Cleared first so each record is acted on only once.
    pending_ = Pending::None;
    switch (what) {
    case Pending::Svc: return supervisorCall(pendingValue_);
    case Pending::ExceptionReturn: return exceptionReturn(pendingValue_);
    case Pending::Fault: return fault(pendingFault_, pc());
    case Pending::None: return std::nullopt;
    }
    return std::nullopt;
}

bool CortexMCore::onFault(uc_err err)
{
    Fault f{};
    switch (err) {
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_WRITE_PROT:
        // BFARVALID and the address are set only if invalidAccess recorded one.
        f = {Nvic::kBusFault, kBfsrPreciseErr | (faultAddress_ ? kBfsrBfarValid : 0), kVcBusErr, faultAddress_};
        break;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT: f = fetchFault(pc()); break;
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED:
    case UC_ERR_FETCH_UNALIGNED: f = {Nvic::kUsageFault, kUfsrUnaligned, kVcChkErr, std::nullopt}; break;
    case UC_ERR_INSN_INVALID:
    case UC_ERR_EXCEPTION: f = {Nvic::kUsageFault, kUfsrUndefInstr, kVcStatErr, std::nullopt}; break;
    // Errors not listed stay unhandled.
    default: return false;
    }
    // Cleared so the address cannot carry over into a later fault.
    faultAddress_.reset();
    // A stop reason from the entry, such as a vector catch, halts the core. true lets execution go
    // on at the handler.
    if (auto why = fault(f, pc())) {
        haltFromHook(*why);
        return false;
    }
    return true;
}

// --- Asynchronous exceptions and time ----------------------------------------

std::optional<StopReason> CortexMCore::service()
{
    // The reset is carried out here, and with DEMCR.VC_CORERESET it halts as a vector catch.
    if (resetRequested_) {
        systemReset(resetDevices_);
        if (haltsAfterReset())
            return StopReason::VectorCatch;
    }
    updateSysTick();
    const int executing = executionPriority();
    // 0 means no exception can be taken now.
    const int next = nvic_.exceptionToTake(executing, maskInts());
    // A lockup lasts only while the core sleeps, so a core found awake was woken by a halt.
    if (lockedUp_ && !asleep())
        lockedUp_ = false;  // a debug halt ended the lockup
    if (lockedUp_) {
        // Only an NMI that preempts ends the lockup.
        if (next != Nvic::kNmi)
            return std::nullopt;
        lockedUp_ = false;
        wake();
    }
    if (asleep()) {
        // WFI ends on an exception that would preempt were PRIMASK clear (B1.5.19).
        const int ignoringPrimask = std::min(nvic_.activePriority(), maskPriority(false));
        // With PRIMASK set, an interrupt can end the sleep here and still not be taken, because
        // `next` is 0.
        if (nvic_.exceptionToTake(ignoringPrimask, maskInts()) == 0)
            return std::nullopt;
        wake();
    }
    if (next == 0)
        return std::nullopt;
    return enter(next, pc());
}

Core::TimeNeeds CortexMCore::timeNeeds()
{
    TimeNeeds needs;
    if (lockedUp_)
        return needs;  // nothing runs, nothing is taken: the time stands still
    needs.nextEvent = sysTick_.nextInterrupt();
    // The exception that would be taken if no mask register were set.
    const int held = nvic_.exceptionToTake(nvic_.activePriority(), maskInts());
    // Cached for interruptDue, which runs at each block boundary.
    heldPriority_ = held ? nvic_.groupPriority(nvic_.priority(held)) : Nvic::kNoPriority;
    // Watching the masks is needed only while something waits and the masks still hold it back.
    needs.maskWatched = held != 0 && !interruptDue();
    return needs;
}

// At each block boundary while an exception waits for the masks only:
// whether an instruction has lowered them. Reads as few registers as it can.
bool CortexMCore::interruptDue()
{
    const bool primask = reg(UC_ARM_REG_PRIMASK) & 1;
    // With PRIMASK set, every held exception of priority 0 or less urgent stays masked, so BASEPRI
    // and FAULTMASK need not be read.
    if (primask && heldPriority_ >= 0)
        return false;
    return heldPriority_ < maskPriority(primask);
}

}  // namespace ventrix::sim
