/*
 * Runs a background watch over the probe link and keeps the shared ProbeLink and ServerStatus in
 * step with it. run opens the probe and then loops until stopped, retrying the open while the
 * probe is closed. While it is open, each round either tries to connect the target or checks the
 * supply voltage, with the probe lock held, and calls targetLost after the lock is released. open
 * applies the settings in ServerConfig to the library and close undoes the state that open sets
 * up. closeAfterError closes at once when it gets the lock; otherwise it asks the lock to run
 * close, the deferred action the constructor registers. The library's warnings, errors and log
 * text go to the server log through three handlers.
 */
#include "gdbserver/probe/ProbeWatch.h"

#include "gdbserver/GdbLog.h"

#include <chrono>

namespace {

// The supply voltage below which the target is treated as unpowered; connectTarget and
// checkSupplyVoltage both compare against it.
constexpr int lowVoltage = 1600;  // mV

// What the probe library reports goes to the log; its errors are error
// lines, which end the session, unless the failing call reports them itself.
void onProbeWarning(const char* text)
{
    GDBLOG_Warn("%s", text);
}

void onProbeError(const char* text)
{
    if (!QuietProbeErrors::active())
        GDBLOG_Error("%s", text);
}

void onProbeLog(const char* text)
{
    GDBLOGFILE_ProbeText(text);
}

}  // namespace

ProbeWatch::ProbeWatch(ProbeLink& probe, ServerConfig& config, ServerStatus& status, TargetControl& target)
    : probe_(probe), config_(config), status_(status), target_(target)
{
    // Registers close as the lock's deferred action, which closeAfterError requests when it cannot
    // take the lock itself.
    probe_.lock.setDeferredAction([this] { close(); });
}

// logFailure chooses whether a failed open reports through onProbeError; run passes true only for
// the first open.
bool ProbeWatch::open(bool logFailure)
{
    ProbeLockGuard guard(probe_.lock);
    const VentrixArm& arm = probe_.arm;
    char answer[128];
    arm.ExecCommand("SetAllowFailOnOpen = 1", answer, sizeof answer);
    arm.SetWarnOutHandler(&onProbeWarning);
    arm.EnableLogCom(&onProbeLog);
    // The attachment is chosen before the open, which connects to it.
    if (config_.UseTCPIP)
        arm.SelectIP(config_.hostName().c_str(), 0);
    else
        arm.SelectUSB(0);
    // The library keeps an error handler across opens; a silent retry must
    // not find the one an earlier open or connection installed.
    arm.SetErrorOutHandler(nullptr);
    // Both a non-null result from OpenEx and an emulator that is not connected count as failure;
    // the library is closed before returning false.
    if (arm.OpenEx(nullptr, logFailure ? &onProbeError : nullptr) != nullptr || !arm.EMU_IsConnected()) {
        arm.Close();
        return false;
    }
    // The error handler is installed only after a successful open.
    arm.SetErrorOutHandler(&onProbeError);
    // Interface, JTAG chain, byte order and software breakpoints are set from the settings on
    // every open.
    arm.TIF_Select(config_.TargetIF);
    arm.ConfigJTAG(config_.IRPre, config_.DRPre);
    arm.SetEndian(config_.Endian);
    arm.EnableSoftBPs(1);
    GDBLOG_Out("\nVentrix connected\n");
    char text[256] = "";
    arm.GetFirmwareString(text, sizeof text);
    if (*text)
        GDBLOG_Out("Firmware: %s\n", text);
    if (const uint32_t hardware = arm.GetHardwareVersion())
        GDBLOG_Out("Hardware: V%d.%.2d\n", static_cast<int>(hardware / 10000), static_cast<int>(hardware / 100 % 100));
    if (const int serial = arm.GetSN(); serial >= 0)
        GDBLOG_Out("S/N: %d\n", serial);
    *text = 0;
    arm.GetOEMString(text, sizeof text);
    if (*text)
        GDBLOG_Out("OEM: %s\n", text);
    *text = 0;
    arm.GetFeatureString(text, sizeof text);
    if (*text)
        GDBLOG_Out("Feature(s): %s\n", text);
    probe_.targetConnected = false;
    status_.TargetState = TARGET_NONE;
    status_.BytesDownloaded = 0;
    target_.registers().invalidate();
    status_.StopSignal = 15;
    status_.ProbeState = 2;
    probe_.open = true;
    return true;
}

void ProbeWatch::close()
{
    // Breakpoints are removed while the library is still open, before Close.
    target_.breakpoints().removeAll();
    probe_.arm.Close();
    probe_.open = false;
    probe_.targetConnected = false;
    target_.registers().invalidate();
    status_.ProbeState = 0;
    status_.TargetState = TARGET_NONE;
    status_.BytesDownloaded = 0;
    status_.StopSignal = 15;
}

// Expects the caller to hold the probe lock. It connects only after two readings of at least 1600
// mV in a row, and only for up to three tries. The first try connects plainly, the second resets
// normally first, and the third resets with BP@0. For readings of 1200, 3300 and 3300, the first
// round clears the counters, the second only records the reading, and the third tries to connect.
void ProbeWatch::connectTarget()
{
    if (!probe_.open || probe_.targetConnected)
        return;
    const VentrixArm& arm = probe_.arm;
    VENTRIXARM_HW_STATUS hardware{};
    arm.GetHWStatus(&hardware);
    status_.PrevVTref = status_.VTref.load();
    status_.VTref = hardware.VTarget;
    // A low reading clears the previous reading and the try count, so after power returns the
    // two-reading rule and all three tries start over.
    if (status_.VTref < lowVoltage) {
        status_.PrevVTref = 0;
        status_.ConnectAttempts = 0;
        return;
    }
    if (status_.PrevVTref < lowVoltage)
        return;  // the supply must be seen twice in a row
    const int attempts = status_.ConnectAttempts;
    // After three failed tries there are no more until the voltage drops below the limit.
    if (attempts >= 3)
        return;
    if (!arm.HasError())
        target_.setSpeed(static_cast<uint32_t>(config_.InitialSpeed.load()));
    if (attempts > 0) {
        GDBLOG_Out(attempts == 1 ? "\nResetting target and trying again to connect...\n"
                                 : "\nResetting target using BP@0 and trying again to connect...\n");
        arm.SetResetType(attempts == 1 ? VENTRIXARM_RESET_TYPE_NORMAL : VENTRIXARM_RESET_TYPE_BP0);
        arm.SetResetDelay(0);
        arm.ResetPullsRESET(1);
        arm.Reset();
    }
    VENTRIXARM_ID_DATA id{};
    arm.GetIdData(&id);
    status_.CoreId = id.aId[0];
    const char* name = GDBSERVER_CoreName(arm.GetDeviceFamily(), id.aScanLen[0]);
    status_.CoreName = name;
    GDBLOG_Out("\nVentrix found %d JTAG device%s, Total IRLen = %d\n", id.NumDevices, id.NumDevices > 1 ? "s" : "",
               id.ScanLen);
    GDBLOG_Out("JTAG ID: 0x%.8X (%s)\n", id.aId[0], name);
    int irPre = 0;
    int drPre = 0;
    arm.GetConfigData(&irPre, &drPre);
    status_.IRPre = irPre;
    status_.DRPre = drPre;
    status_.NumDevices = id.NumDevices;
    status_.TotalIRLen = id.ScanLen;
    status_.TargetState = arm.IsHalted() > 0 ? TARGET_HALTED : TARGET_RUNNING;
    // Marked connected first, then undone if the library has recorded an error during
    // identification; the try count then goes up by one.
    probe_.targetConnected = true;
    if (arm.HasError()) {
        probe_.targetConnected = false;
        status_.TargetState = TARGET_NONE;
        status_.ConnectAttempts = attempts + 1;
        GDBLOG_Error("Could not connect to target.");
    }
}

// A low reading while connected drops the connection and clears the reading history and try count.
// The result is whether the target is still connected.
bool ProbeWatch::checkSupplyVoltage()
{
    VENTRIXARM_HW_STATUS hardware{};
    probe_.arm.GetHWStatus(&hardware);
    status_.VTref = hardware.VTarget;
    if (hardware.VTarget < lowVoltage && probe_.targetConnected) {
        GDBLOG_Warn("Supply voltage too low, target disconnected");
        status_.TargetState = TARGET_NONE;
        probe_.targetConnected = false;
        status_.PrevVTref = 0;
        status_.ConnectAttempts = 0;
    }
    return probe_.targetConnected;
}

// When another thread holds the lock, the close is left to the lock's deferred action.
void ProbeWatch::closeAfterError()
{
    if (probe_.lock.tryAcquire()) {
        if (probe_.open)
            close();
        probe_.lock.release();
    } else {
        probe_.lock.requestDeferred();
    }
}

// Only the first open reports failure as an error; the later retries in the loop are silent.
void ProbeWatch::run(StopRequest& stop, const std::function<void()>& targetLost)
{
    if (!open(true))
        GDBLOG_Error("Can not connect to Ventrix.");
    while (!stop.requested()) {
        if (!probe_.open) {
            open(false);
        } else {
            bool lost = false;
            {
                ProbeLockGuard guard(probe_.lock);
                if (probe_.open && status_.TargetState < 2)
                    connectTarget();
                else if (probe_.open)
                    lost = !checkSupplyVoltage();
            }
            // targetLost runs after the guard's block ends, so the probe lock is no longer held
            // when it is called.
            if (lost)
                targetLost();
        }
        // Rounds are 1000 ms apart while a debugger is connected and 200 ms apart otherwise.
        stop.waitFor(std::chrono::milliseconds(status_.DebuggerState == DEBUGGER_CONNECTED ? 1000 : 200));
    }
}
