/*
 * Drives the target core through the probe for a debugger session: memory reads and writes, run,
 * halt, single step, reset, byte order, speed, and per-session setup and teardown. Most public
 * methods take the probe lock and return early while no target is connected; haltPoll takes no
 * lock and relies on its callers holding it. Registers go through the register cache, which is
 * written back before the core runs or steps and invalidated afterwards, so later reads fetch
 * fresh values. Run state, stop signal and download count are kept in status_.
 */
#include "gdbserver/targetcontrol/TargetControl.h"

#include "gdbserver/GdbLog.h"

#include <algorithm>
#include <vector>

TargetControl::TargetControl(ProbeLink& probe, ServerConfig& config, ServerStatus& status)
    : probe_(probe), config_(config), status_(status), registers_(probe, config), breakpoints_(probe),
      semihosting_(probe, config)
{
}

bool TargetControl::readMemory(uint32_t address, std::span<uint8_t> data)
{
    ProbeLockGuard guard(probe_.lock);
    if (!probe_.targetConnected || data.empty())
        return false;
    registers_.refresh();
    const VentrixArm& arm = probe_.arm;
    const uint32_t length = static_cast<uint32_t>(data.size());
    // The code-memory path is used when the address shares its top 12 bits with the PC, e.g. PC
    // 0x00104000 and address 0x001FFFF0 both give 0x001, or when CacheDataRead is set; the refresh
    // above makes the cached PC current.
    const bool cached = (address >> 20) == (registers_.get(GDB_REG_PC) >> 20) || config_.CacheDataRead;
    const bool read = accessQuietly(arm, [&] {
        // The two probe calls report success differently: the code read returns the byte count,
        // the plain read returns 0.
        return cached ? arm.ReadCodeMem(address, length, data.data()) == static_cast<int>(length)
                      : arm.ReadMem(address, length, data.data()) == 0;
    });
    if (!read)
        GDBLOG_Warn(cached ? "Failed to read cacheable memory @ address 0x%.8X"
                           : "Failed to read memory @ address 0x%.8X",
                    address);
    return read;
}

uint32_t TargetControl::writeMemory(uint32_t address, std::span<const uint8_t> data)
{
    ProbeLockGuard guard(probe_.lock);
    if (!probe_.targetConnected || data.empty())
        return 0;
    const VentrixArm& arm = probe_.arm;
    const uint32_t length = static_cast<uint32_t>(data.size());
    const bool verify = config_.VerifyDownload != 0;
    // With verification on, the line is left open so the verify result is appended to it.
    GDBLOG_Out(verify ? "Downloading %d bytes @ address 0x%.8X" : "Downloading %d bytes @ address 0x%.8X\n",
               static_cast<int>(length), address);
    // The write result is not checked; the full length is returned and counted as downloaded.
    arm.WriteMem(address, length, data.data());
    if (verify) {
        // Only writes of up to 4096 bytes are read back and compared; larger writes just end the
        // log line.
        if (length <= 4096) {
            std::vector<uint8_t> back(length);
            const bool same =
                arm.ReadMem(address, length, back.data()) == 0 && std::equal(back.begin(), back.end(), data.begin());
            GDBLOG_Out(same ? " - Verified OK\n" : " - Verify failed\n");
        } else {
            GDBLOG_Out("\n");
        }
    }
    status_.BytesDownloaded += length;
    return length;
}

void TargetControl::start(int targetState)
{
    ProbeLockGuard guard(probe_.lock);
    if (!probe_.targetConnected)
        return;
    registers_.writeBack();
    GDBLOG_Out("Starting target CPU...\n");
    // Registers are written back and TargetState is set even when the core is not halted, but the
    // core is only resumed from a halted state.
    if (probe_.arm.IsHalted() > 0) {
        semihosting_.armVector();
        semihosting_.noteRunStart();
        // Overstepping lets the core leave a breakpoint at the current PC instead of stopping on
        // it at once.
        probe_.arm.GoEx(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, VENTRIXARM_GO_FLAG_OVERSTEP_BP);
    }
    registers_.invalidate();
    status_.TargetState = targetState;
}

void TargetControl::halt()
{
    ProbeLockGuard guard(probe_.lock);
    if (!probe_.targetConnected)
        return;
    probe_.arm.Halt();
    // TargetState changes only when the probe confirms the halt.
    if (probe_.arm.IsHalted() > 0) {
        GDBLOG_Out("...Target halted (PC = 0x%.8X)\n", registers_.readPC());
        status_.StopSignal = 5;
        status_.TargetState = TARGET_HALTED;
    }
}

bool TargetControl::pollHalt()
{
    ProbeLockGuard guard(probe_.lock);
    return haltPoll();
}

// Returns true only when a core that TargetState marks as running is found halted, and names the
// stop by its PC: the semihosting vector, a known breakpoint, any watchpoint being set, or else a
// plain halt.
bool TargetControl::haltPoll(CoreRun run)
{
    const VentrixArm& arm = probe_.arm;
    // A state at or below TARGET_HALTED means no run is pending, so one stop is never reported
    // twice.
    if (!probe_.targetConnected || arm.IsHalted() <= 0 || status_.TargetState <= TARGET_HALTED)
        return false;
    const uint32_t pc = registers_.readPC();
    if (config_.SemihostingEnabled && pc == config_.SemihostingVectorAddr) {
        // A request resumes the program unless it ends in a stop.
        if (!semihosting_.serve(run))
            return false;
        // After a served request that stops, the cache is dropped so the stop reply reads the
        // registers afresh.
        registers_.invalidate();
    } else if (arm.FindBP(pc)) {
        GDBLOG_Out("...Breakpoint reached @ address 0x%.8X\n", pc);
    } else if (arm.GetNumWPs()) {
        GDBLOG_Out("...Watchpoint reached @ address 0x%.8X\n", pc);
    } else {
        GDBLOG_Out("...Target halted (PC = 0x%.8X)\n", pc);
    }
    status_.StopSignal = 5;
    status_.TargetState = TARGET_HALTED;
    return true;
}

void TargetControl::step()
{
    // A pending interrupt takes the place of the step: no probe call is made, only the stop signal
    // is set, and the flag is cleared either way.
    if (pendingInterrupt_) {
        status_.StopSignal = 2;
    } else {
        ProbeLockGuard guard(probe_.lock);
        if (probe_.targetConnected) {
            registers_.writeBack();
            GDBLOG_Out("Performing single step...\n");
            probe_.arm.StepComposite();
            // haltPoll reports a stop only for a core marked as running, so the state must be set
            // before it is called.
            status_.TargetState = TARGET_EXECUTING;
            registers_.invalidate();
            haltPoll(CoreRun::Step);
        }
    }
    pendingInterrupt_ = false;
}

void TargetControl::reset(int type, int delay)
{
    ProbeLockGuard guard(probe_.lock);
    if (!probe_.targetConnected)
        return;
    const VentrixArm& arm = probe_.arm;
    // A negative type or delay keeps the probe's current setting.
    if (type >= 0)
        arm.SetResetType(type);
    if (delay >= 0)
        arm.SetResetDelay(delay);
    arm.ResetPullsRESET(1);
    arm.Reset();
    // The core is marked halted after reset without asking the probe.
    status_.TargetState = TARGET_HALTED;
    status_.StopSignal = 15;
    registers_.invalidate();
}

void TargetControl::setEndian(int endian)
{
    ProbeLockGuard guard(probe_.lock);
    registers_.writeBack();
    // Registers go back in the old byte order first, and the cache is dropped only when the order
    // changes, so the next read converts with the new one.
    if (config_.Endian != endian) {
        registers_.invalidate();
        config_.Endian = endian;
    }
    // The probe is told even without a connected target, as long as it is open.
    if (probe_.open)
        probe_.arm.SetEndian(endian);
}

// No lock is taken; Speed records what the probe reports back, which may differ from kHz.
void TargetControl::setSpeed(uint32_t kHz)
{
    probe_.arm.SetSpeed(kHz);
    status_.Speed = probe_.arm.GetSpeed();
}

void TargetControl::prepareSession()
{
    ProbeLockGuard guard(probe_.lock);
    if (!probe_.targetConnected)
        return;
    const VentrixArm& arm = probe_.arm;
    // The initial speed is applied only in the first session with a connected target; later
    // sessions keep the current speed.
    if (firstSession_) {
        setSpeed(static_cast<uint32_t>(config_.InitialSpeed.load()));
        firstSession_ = false;
    }
    arm.SetResetType(0);
    arm.SetResetDelay(0);
    if (arm.IsHalted() == 0)
        arm.Halt();
    if (arm.IsHalted() > 0)
        status_.TargetState = TARGET_HALTED;
    registers_.refresh();
    // The preset replaces the values just read and marks the cache dirty, so they reach the core
    // at the next run or step.
    if (config_.InitRegs)
        registers_.presetAsAfterReset();
}

void TargetControl::endSession()
{
    ProbeLockGuard guard(probe_.lock);
    // No connection check here: without a target removeAll only forgets the lists, while ClrAllBPs
    // is still sent to the probe.
    breakpoints_.removeAll();
    char answer[128];
    probe_.arm.ExecCommand("ClrAllBPs", answer, sizeof answer);
    registers_.invalidate();
    status_.BytesDownloaded = 0;
    status_.ConnectAttempts = 0;
    semihosting_.endSession();
    status_.StopSignal = 15;
}
