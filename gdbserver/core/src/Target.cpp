// Register cache, memory access, run control and breakpoints of the session.
#include "gdbserver/GdbServer.h"

#include "arch/CoreArch.h"
#include "gdbserver/GdbLog.h"
#include "platform/Text.h"

#include <algorithm>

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
        // Other ARM numbers are resolved by the architecture table, which receives the status
        // value so that the banked ones can depend on its mode.
        return ARCH_ArmRegisterIndex(bank, number);
    case CoreKind::CortexM:
        if (number == GDB_REG_SP)
            return (bank & CORTEXM_CONTROL_SPSEL) ? VENTRIXARM_CM_REG_PSP : VENTRIXARM_CM_REG_MSP;
        if (number == GDB_REG_CPSR)
            return VENTRIXARM_CM_REG_XPSR;
        // Cortex-M r0 to pc lie at consecutive indexes from R0, so number 3 gives R0 + 3. SP was
        // handled above, and numbers outside 0 to GDB_REG_PC, negatives included, give -1.
        return number >= 0 && number <= GDB_REG_PC ? VENTRIXARM_CM_REG_R0 + number : -1;
    default: return -1;
    }
}

bool isBanked(CoreKind kind, int number)
{
    // These are the numbers whose selector must be read first: r8 to r14 on ARM, only SP on
    // Cortex-M, and none on other kinds.
    switch (kind) {
    case CoreKind::Arm: return number >= 8 && number <= 14;
    case CoreKind::CortexM: return number == GDB_REG_SP;
    default: return false;
    }
}

}  // namespace

// Reads the bank selector from the core only when a banked register is
// asked for, and only once per map.
class GdbServer::RegisterMap {
public:
    // The map keeps a reference to the probe object, so it must not outlive it; the core kind is
    // fixed when the map is built.
    explicit RegisterMap(const VentrixArm& arm) : arm_(arm), kind_(ARCH_CoreKind(arm.GetDeviceFamily())) {}

    int operator()(int number)
    {
        // The selector is read at most once, on the first banked number, and later calls reuse
        // bank_. A map therefore reflects the core's mode at that first read.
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
        // Returns false when no banked register was mapped. Only the mode bits are compared, so a
        // cached status that differs from the read one only in other bits leaves the cache valid.
        return bankRead_ && kind_ == CoreKind::Arm && ((status ^ bank_) & ARM_MODE_MASK) != 0;
    }

private:
    const VentrixArm& arm_;
    CoreKind kind_;
    uint32_t bank_ = 0;
    bool bankRead_ = false;
};

int GdbServer::mapRegister(int number)
{
    // A fresh map is built on each call, so a banked number costs one extra core read of its
    // selector every time.
    return RegisterMap(arm_)(number);
}

uint32_t GdbServer::cachedRegister(int number) const
{
    // The cache holds registers as raw bytes at each register's offset, in the target byte order,
    // so it must be dropped when that order changes.
    return BYTEORDER_Load32(cache_.data() + GDB_RegisterOffset(number), bigEndian());
}

void GdbServer::setCachedRegister(int number, uint32_t value)
{
    BYTEORDER_Store32(cache_.data() + GDB_RegisterOffset(number), value, bigEndian());
}

void GdbServer::refreshCache()
{
    // Does nothing when disconnected or when the cache is already valid. Numbers the map cannot
    // place keep their old bytes, and filling the cache also clears the dirty flag.
    if (!targetConnected_ || cacheValid_)
        return;
    RegisterMap map(arm_);
    for (int number : transferred) {
        const int index = map(number);
        if (index >= 0)
            setCachedRegister(number, arm_.ReadReg(index));
    }
    cacheValid_ = true;
    cacheDirty_ = false;
}

void GdbServer::writeBackCache()
{
    // Nothing is written unless a register was changed since the cache was filled.
    if (!targetConnected_ || !cacheDirty_)
        return;
    // The banked registers in the cache are those of the mode the core is
    // in, so they go back to its banks before the status register, which may
    // change the mode, goes last.
    RegisterMap map(arm_);
    for (int number : transferred) {
        const int index = map(number);
        if (index >= 0)
            arm_.WriteReg(index, cachedRegister(number));
    }
    // After a mode change the new mode's banked registers are read on next use.
    cacheValid_ = !map.leavesBanks(cachedRegister(GDB_REG_CPSR));
    cacheDirty_ = false;
}

uint32_t GdbServer::readPC()
{
    const int index = mapRegister(GDB_REG_PC);
    // The PC is read straight from the core, not from the cache; the result is 0 when it has no
    // probe-library index.
    return index < 0 ? 0 : arm_.ReadReg(index);
}

void GdbServer::setEndian(int endian)
{
    ProbeLockGuard guard(lock_);
    // Dirty registers reach the core in the byte order they were cached in.
    writeBackCache();
    // Only a real change drops the cache; after the write-back above, the cache holds nothing
    // unsaved, so no edit is lost.
    if (config_.Endian != endian) {
        invalidateCache();
        config_.Endian = endian;
    }
    // The byte order is stored even without an open probe, but it is applied to the probe only
    // when one is open.
    if (probeOpen_)
        arm_.SetEndian(endian);
}

bool GdbServer::readMemory(uint32_t address, std::span<uint8_t> data)
{
    ProbeLockGuard guard(lock_);
    if (!targetConnected_ || data.empty())
        return false;
    // The cache is filled first because the cached PC decides how the read is done.
    refreshCache();
    const uint32_t length = static_cast<uint32_t>(data.size());
    bool read;
    // Addresses in the same 1 MB region as the PC (equal top 12 bits) use the code-memory read,
    // and so does every read when CacheDataRead is set; for example, PC 0x00123456 and address
    // 0x001FFFF0 share 0x001. The two calls report success differently: one returns the full
    // length, the other returns 0.
    const bool cached = (address >> 20) == (cachedRegister(15) >> 20) || config_.CacheDataRead;
    {
        QuietProbeErrors quiet;
        read = cached ? arm_.ReadCodeMem(address, length, data.data()) == static_cast<int>(length)
                      : arm_.ReadMem(address, length, data.data()) == 0;
        if (!read)
            arm_.ClrError();
    }
    // The warning is logged after the quiet scope has ended; the probe error itself was cleared
    // inside that scope.
    if (!read)
        GDBLOG_Warn(cached ? "Failed to read cacheable memory @ address 0x%.8X"
                           : "Failed to read memory @ address 0x%.8X",
                    address);
    return read;
}

uint32_t GdbServer::writeMemory(uint32_t address, std::span<const uint8_t> data)
{
    ProbeLockGuard guard(lock_);
    return writeMemoryLocked(address, data);
}

// Callers must already hold lock_, which writeMemory takes for them. Returns the length, or 0 when
// disconnected or given no data.
uint32_t GdbServer::writeMemoryLocked(uint32_t address, std::span<const uint8_t> data)
{
    if (!targetConnected_ || data.empty())
        return 0;
    const uint32_t length = static_cast<uint32_t>(data.size());
    const bool verify = config_.VerifyDownload != 0;
    // When verifying, the log line is left open so that the verify result ends it.
    GDBLOG_Out(verify ? "Downloading %d bytes @ address 0x%.8X" : "Downloading %d bytes @ address 0x%.8X\n",
               static_cast<int>(length), address);
    arm_.WriteMem(address, length, data.data());
    if (verify) {
        // Only writes of up to 4096 bytes are read back and compared; larger ones just close the
        // log line.
        if (length <= 4096) {
            std::vector<uint8_t> back(length);
            const bool same =
                arm_.ReadMem(address, length, back.data()) == 0 && std::equal(back.begin(), back.end(), data.begin());
            GDBLOG_Out(same ? " - Verified OK\n" : " - Verify failed\n");
        } else {
            GDBLOG_Out("\n");
        }
    }
    // The whole length is added to the download counter.
    status_.BytesDownloaded += length;
    return length;
}

void GdbServer::startCore(int targetState)
{
    ProbeLockGuard guard(lock_);
    if (!targetConnected_)
        return;
    // Edited registers must reach the core before it runs.
    writeBackCache();
    GDBLOG_Out("Starting target CPU...\n");
    // The core is started only when it reports being halted. Either way, the cache is dropped and
    // the state is set to the given value.
    if (arm_.IsHalted() > 0) {
        armVector();
        runStart10ms_ = hostTime10ms();
        arm_.GoEx(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, VENTRIXARM_GO_FLAG_OVERSTEP_BP);
    }
    invalidateCache();
    status_.TargetState = targetState;
}

void GdbServer::halt()
{
    ProbeLockGuard guard(lock_);
    if (!targetConnected_)
        return;
    arm_.Halt();
    // State and stop signal change only when the core confirms the halt.
    if (arm_.IsHalted() > 0) {
        GDBLOG_Out("...Target halted (PC = 0x%.8X)\n", readPC());
        status_.StopSignal = 5;
        status_.TargetState = TARGET_HALTED;
    }
}

bool GdbServer::pollHalt()
{
    ProbeLockGuard guard(lock_);
    return haltPoll();
}

bool GdbServer::haltPoll(Run run)
{
    // Returns false while disconnected, while the core is not halted, or when the state is already
    // TARGET_HALTED or lower, so each stop is reported once.
    if (!targetConnected_ || arm_.IsHalted() <= 0 || status_.TargetState <= TARGET_HALTED)
        return false;
    const uint32_t pc = readPC();
    // A stop at the semihosting vector is handed to semihostingStop, which decides the result,
    // instead of being reported as a halt.
    if (config_.SemihostingEnabled && pc == config_.SemihostingVectorAddr)
        return semihostingStop(run);
    // The message depends on whether a breakpoint is set at the PC; failing that, on whether any
    // watchpoint is set.
    if (arm_.FindBP(pc))
        GDBLOG_Out("...Breakpoint reached @ address 0x%.8X\n", pc);
    else if (arm_.GetNumWPs())
        GDBLOG_Out("...Watchpoint reached @ address 0x%.8X\n", pc);
    else
        GDBLOG_Out("...Target halted (PC = 0x%.8X)\n", pc);
    status_.StopSignal = 5;
    status_.TargetState = TARGET_HALTED;
    return true;
}

void GdbServer::step()
{
    // A pending interrupt turns the step into a stop with signal 2 and leaves the core alone; the
    // flag is cleared on both paths.
    if (pendingInterrupt_) {
        status_.StopSignal = 2;
    } else {
        ProbeLockGuard guard(lock_);
        if (targetConnected_) {
            writeBackCache();
            GDBLOG_Out("Performing single step...\n");
            arm_.StepComposite();
            // The state is set to executing before haltPoll, which only reports states above
            // TARGET_HALTED, so the step's stop gets reported.
            status_.TargetState = TARGET_EXECUTING;
            invalidateCache();
            haltPoll(Run::Step);
        }
    }
    pendingInterrupt_ = false;
}

void GdbServer::reset(int type, int delay)
{
    ProbeLockGuard guard(lock_);
    if (!targetConnected_)
        return;
    // A negative type or delay keeps the probe's current setting.
    if (type >= 0)
        arm_.SetResetType(type);
    if (delay >= 0)
        arm_.SetResetDelay(delay);
    arm_.ResetPullsRESET(1);
    arm_.Reset();
    status_.TargetState = TARGET_HALTED;
    status_.StopSignal = 15;
    invalidateCache();
}

bool GdbServer::setBreakpoint(uint32_t address, int size)
{
    ProbeLockGuard guard(lock_);
    if (!targetConnected_)
        return false;
    // Size 2 selects a Thumb breakpoint and any other size an ARM one; a handle of 0 means the
    // probe had no breakpoint left.
    const int handle = arm_.SetBPEx(address, size == 2 ? VENTRIXARM_BP_MODE_THUMB : VENTRIXARM_BP_MODE_ARM);
    GDBLOG_Out("Setting breakpoint @ address 0x%.8X, Size = %d, BPHandle = 0x%.4X\n", address, size, handle);
    if (handle == 0) {
        GDBLOG_Warn("No more breakpoint resources left");
        return false;
    }
    breakpoints_.push_back({handle, address});
    return true;
}

bool GdbServer::removeBreakpoint(uint32_t address, int size)
{
    ProbeLockGuard guard(lock_);
    if (!targetConnected_)
        return false;
    GDBLOG_Out("Removing breakpoint @ address 0x%.8X, Size = %d\n", address, size);
    // The newest entry with this address is removed, so an address set twice needs two removals;
    // size is only logged.
    auto newest =
        std::find_if(breakpoints_.rbegin(), breakpoints_.rend(), [&](const Watch& w) { return w.address == address; });
    if (newest == breakpoints_.rend()) {
        GDBLOG_Warn("Breakpoint @ address 0x%.8X not found", address);
        return false;
    }
    if (arm_.ClrBPEx(newest->handle) != 0) {
        GDBLOG_Warn("Could not remove breakpoint @ address 0x%.8X", address);
        return false;
    }
    // std::next(newest).base() is the forward iterator to the element that newest points at.
    breakpoints_.erase(std::next(newest).base());
    return true;
}

bool GdbServer::setWatchpoint(uint32_t address, int size, int type)
{
    ProbeLockGuard guard(lock_);
    if (!targetConnected_)
        return false;
    // For a power-of-two size, the address is aligned down to that size: size 4 turns 0x1003 into
    // 0x1000. The value size - 1, here 3, is also passed as the address mask.
    const uint32_t aligned = address & ~static_cast<uint32_t>(size - 1);
    const uint8_t access = type == 2 ? 9 : 8;
    const uint8_t accessMask = type == 4 ? 0xF7 : 0xF6;
    const int handle = arm_.SetWP(aligned, static_cast<uint32_t>(size - 1), 0, 0xFFFFFFFF, access, accessMask);
    GDBLOG_Out("Setting watchpoint @ address 0x%.8X, Size = %d, WPHandle = 0x%.4X\n", aligned, size, handle);
    if (handle == 0) {
        GDBLOG_Warn("No more watchpoint resources left");
        return false;
    }
    watchpoints_.push_back({handle, aligned});
    return true;
}

bool GdbServer::removeWatchpoint(uint32_t address, int size)
{
    ProbeLockGuard guard(lock_);
    if (!targetConnected_)
        return false;
    GDBLOG_Out("Removing watchpoint @ address 0x%.8X, Size = %d\n", address, size);
    // The address is aligned the same way as in setWatchpoint, so a removal must use the size the
    // watchpoint was set with.
    const uint32_t aligned = address & ~static_cast<uint32_t>(size - 1);
    auto newest =
        std::find_if(watchpoints_.rbegin(), watchpoints_.rend(), [&](const Watch& w) { return w.address == aligned; });
    if (newest == watchpoints_.rend()) {
        GDBLOG_Warn("Watchpoint @ address 0x%.8X not found", aligned);
        return false;
    }
    if (arm_.ClrWP(newest->handle) != 0) {
        GDBLOG_Warn("Could not remove watchpoint @ address 0x%.8X", aligned);
        return false;
    }
    watchpoints_.erase(std::next(newest).base());
    return true;
}

void GdbServer::removeAll(bool breakpoints, bool watchpoints)
{
    // Without a connection, the lists are only emptied and nothing reaches the probe.
    if (!targetConnected_) {
        if (breakpoints)
            breakpoints_.clear();
        if (watchpoints)
            watchpoints_.clear();
        return;
    }
    // A core that reports it is running is halted first, and only when there is something to
    // remove; a negative IsHalted result does not trigger a halt.
    if (((breakpoints && !breakpoints_.empty()) || (watchpoints && !watchpoints_.empty())) && arm_.IsHalted() == 0)
        arm_.Halt();
    if (breakpoints && !breakpoints_.empty()) {
        // Each probe clear's result is ignored, and the list is emptied regardless.
        for (const Watch& bp : breakpoints_)
            arm_.ClrBPEx(bp.handle);
        breakpoints_.clear();
        GDBLOG_Out("All pending breakpoints removed\n");
    }
    if (watchpoints && !watchpoints_.empty()) {
        for (const Watch& wp : watchpoints_)
            arm_.ClrWP(wp.handle);
        watchpoints_.clear();
        GDBLOG_Out("All pending watchpoints removed\n");
    }
}

void GdbServer::endSessionCleanup()
{
    // Besides the server's own list, the probe is also told by command to clear all its
    // breakpoints, and its answer is not read. The session counters, the semihosting setting and
    // the vector breakpoint then go back to their start values.
    removeAllBreakpoints();
    char answer[128];
    arm_.ExecCommand("ClrAllBPs", answer, sizeof answer);
    invalidateCache();
    status_.BytesDownloaded = 0;
    status_.ConnectAttempts = 0;
    config_.SemihostingEnabled = 0;
    vectorBreakpoint_ = 0;
    vectorBreakpointAddress_ = 0;
    status_.StopSignal = 15;
}

void GdbServer::setSpeed(uint32_t kHz)
{
    arm_.SetSpeed(kHz);
    // The status keeps the speed the probe reports back, not the one that was asked for.
    status_.Speed = arm_.GetSpeed();
}

bool GdbServer::removeByHandle(std::vector<Watch>& list, int handle, bool breakpoint)
{
    // The first entry with the handle is used; if the probe fails to clear it, it stays in the
    // list.
    auto found = std::find_if(list.begin(), list.end(), [&](const Watch& w) { return w.handle == handle; });
    if (found == list.end()) {
        GDBLOG_Warn(breakpoint ? "Breakpoint with handle 0x%.4X not found" : "Watchpoint with handle 0x%.4X not found",
                    handle);
        return false;
    }
    GDBLOG_Out(breakpoint ? "Removing breakpoint @ address 0x%.8X\n" : "Removing watchpoint @ address 0x%.8X\n",
               found->address);
    if ((breakpoint ? arm_.ClrBPEx(handle) : arm_.ClrWP(handle)) != 0) {
        GDBLOG_Warn(breakpoint ? "Could not remove breakpoint @ address 0x%.8X"
                               : "Could not remove watchpoint @ address 0x%.8X",
                    found->address);
        return false;
    }
    list.erase(found);
    return true;
}
