/*
 * Opens the probe, connects to the target and tracks both in one file-wide state that the other
 * target functions read back. TARGET_Connect opens the probe through TARGET_OpenProbe, then
 * RunConnectSequence configures chain and core, runs the init sequence, measures the clock and
 * checks core and flash IDs, stopping at the first failure and closing the probe again.
 * Project-specific behaviour comes from the optional TargetHooks installed with TARGET_SetHooks,
 * each checked for emptiness before use. The first open registers TARGET_OnProgramExit so that
 * program exit disconnects and closes the probe, after which TARGET_OpenProbe refuses to reopen
 * it.
 */
#include "Connection.h"

#include "arch/CoreArch.h"
#include "frame/Log.h"
#include "frame/Msg.h"
#include "frame/Status.h"
#include "platform/Text.h"
#include "project/DeviceLists.h"
#include "project/FlashBank.h"
#include "project/GlobalSettings.h"
#include "project/InitSequence.h"
#include "target/RunCode.h"
#include "target/Target.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Once past NotRegistered the exit handler is never registered again; Exiting makes
// TARGET_OpenProbe fail, so nothing reopens the probe during program exit.
enum class ExitHook { NotRegistered, Registered, Exiting };

// probeOpen and connected are independent: the probe can be open for a settings query without a
// connection.
struct TargetState {
    bool probeOpen = false;
    bool connected = false;
    ExitHook exitHook = ExitHook::NotRegistered;
    // Computed before the connect sequence so that VerifyFlashIds sees it, and again after the
    // flash check.
    uint32_t configCode = 0;
    // Last CPU clock in Hz from a measurement or TARGET_SetClock; 0 when nothing was measured.
    uint32_t clock = 0;
    // Refreshed at each TARGET_Connect call, even one that finds a connection already standing.
    TargetTimeouts timeouts;
    TargetHooks hooks;
};

TargetState state;

// The text the probe library last sent to its error handler, so that an open
// failure it has already reported is not logged twice.
std::string lastProbeError;

// Uses the hook when installed, else the bank's code through TARGET_ComputeConfigCode.
uint32_t ConfigCode()
{
    return state.hooks.configCode ? state.hooks.configCode() : TARGET_ComputeConfigCode();
}

void RefreshProjectWindow()
{
    if (state.hooks.refreshProjectWindow) {
        state.hooks.refreshProjectWindow();
    }
}

// Selects the probe by the project's connect mode; false when impossible (logged).
bool SelectProbe(const VentrixArm& arm, const ProjectGeneral& general)
{
    // The lines belong to a connect; a bare open (settings dialog) stays quiet.
    const bool inOperation = LOG_Depth() > 0;
    // ConnectMode 2 is TCP/IP by host name, 1 is USB by serial number, and every other value is
    // USB by port number; only the TCP/IP path can fail.
    switch (general.ConnectMode) {
    case 2:
        if (general.HostName.empty()) {
            LOG_Error("Could not connect via TCP/IP. No host name specified.");
            return false;
        }
        if (inOperation) {
            LOG_Out(TEXT_Printf("Connecting via TCP/IP to %s", general.HostName.c_str()));
        }
        arm.SelectIP(general.HostName.c_str(), 0);
        return true;
    case 1:
        if (inOperation) {
            LOG_Out(TEXT_Printf("Connecting via USB to Ventrix with SN %d", static_cast<int>(general.USBSerialNo)));
        }
        arm.EMU_SelectByUSBSN(general.USBSerialNo);
        return true;
    default:
        if (inOperation) {
            LOG_Out(TEXT_Printf("Connecting via USB to Ventrix device %d", general.USBPort));
        }
        arm.SelectUSB(general.USBPort);
        return true;
    }
}

void ConfigureChain(const VentrixArm& arm, const ProjectConnection& connection)
{
    // 0 configures a lone device and returns; 2 first hands the probe the project's device list,
    // capped at PROJECT_MAX_JTAG_DEVICES; every value but 0 ends with the project's IR length and
    // TAP number.
    switch (connection.MultipleTargets) {
    case 0: arm.ConfigJTAG(0, 0); return;
    case 2: {
        const uint32_t count = std::min<uint32_t>(connection.NumDevices, PROJECT_MAX_JTAG_DEVICES);
        std::vector<VENTRIXARM_JTAG_DEVICE_CONF> devices;
        for (uint32_t i = 0; i < count; ++i) {
            const JtagDevice& device = connection.aDevice[i];
            // The name pointers point into connection's strings, so connection must outlive the
            // JTAG_ConfigDevices call below.
            devices.push_back({sizeof(VENTRIXARM_JTAG_DEVICE_CONF), device.IRLen, 0, device.ID, device.Name.c_str()});
        }
        arm.JTAG_ConfigDevices(count, devices.data());
        break;
    }
    default: break;
    }
    arm.ConfigJTAG(static_cast<int>(connection.IRLen), static_cast<int>(connection.TAP_Number));
}

void LogFirmware(const VentrixArm& arm)
{
    char firmware[256] = "";
    arm.GetFirmwareString(firmware, sizeof firmware);
    const int version = arm.GetEmbeddedFWVersion();
    // The version packs major and minor in decimal digits: 40213 prints as V4.02.
    LOG_Out(TEXT_Printf("Ventrix firmware: V%d.%.2d (%s)", version / 10000, version / 100 % 100, firmware));
}

// A sequence that starts with a reset or halt brings the core to a halt itself.
bool InitSequenceHalts(const ProjectCPU& cpu)
{
    if (cpu.NumInitSteps == 0) {
        return false;
    }
    // Only the first step matters; an action the list does not know (null) counts as not halting.
    const InitAction* first = INITSEQ_GetAction(cpu.aInitStep[0].Action);
    return first && (first->name == "Reset" || first->name == "Halt");
}

// Checks or finds the flash of the bank. 0, or -1 (logged).
int CheckFlash(const ProjectFlash& flash)
{
    // A device from the list: with CheckId 0 nothing is checked; otherwise each chip is compared
    // with the bank's expected ID, a negative expected ID being passed as 0.
    if (flash.DeviceIndex > 0) {
        if (flash.CheckId == 0) {
            return 0;
        }
        const int64_t expected = BANK_GetExpectedId();
        return VerifyFlashIds(flash, static_cast<uint32_t>(expected < 0 ? 0 : expected), state.configCode,
                              state.hooks.identifyFlash);
    }
    // Custom RAM code clears the config code; RunConnectSequence computes it again after this
    // check.
    if (flash.UseCustomRAMCode) {
        state.configCode = 0;
        if (state.hooks.readCustomDescription) {
            state.hooks.readCustomDescription();
        }
        return 0;
    }
    if (!flash.AutoDetect) {
        return 0;
    }
    // Without a readCfi hook the result counts as 0; a zero result hands detection to detectFlash,
    // a positive one ends the check as success.
    const int cfi = state.hooks.readCfi ? state.hooks.readCfi() : 0;
    if (cfi < 0) {
        return -1;
    }
    if (cfi == 0 && state.hooks.detectFlash) {
        return state.hooks.detectFlash() < 0 ? -1 : 0;
    }
    return 0;
}

// Everything after the probe is open; false at the first failure.
bool RunConnectSequence(const VentrixArm& arm)
{
    // Order matters: chain and endianness are set before any target access, speed index 0 is used
    // until the init sequence has run, and the core is halted first unless the sequence's first
    // step does so.
    const ProjectConnection connection = PROJECT_GetConnection();
    const ProjectCPU cpu = PROJECT_GetCPU();
    arm.CORE_Select(cpu.Core);
    ConfigureChain(arm, connection);
    arm.SetEndian(cpu.EndianMode == 1 ? 1 : 0);
    LogFirmware(arm);
    SetInterfaceSpeed(arm, connection, 0);
    if (!InitSequenceHalts(cpu)) {
        arm.Halt();
    }
    // The init sequence receives DisableMMU as a callback; any nonzero result aborts the connect.
    if (INITSEQ_Run(TARGET_Api(), DisableMMU) != 0) {
        return false;
    }
    SetInterfaceSpeed(arm, connection, 1);
    // Stored before the error check, so a failed connect can still leave a measured clock behind.
    state.clock = MeasureCpuClock(arm, cpu);
    if (LOG_HasError() || CheckCoreId(arm, connection.TargetIF, cpu) != 0) {
        return false;
    }
    if (CheckFlash(PROJECT_GetFlash()) != 0) {
        return false;
    }
    // Recomputed here because CheckFlash may have zeroed it or run the custom-description hook.
    state.configCode = ConfigCode();
    return !LOG_HasError();
}

void ShowConnectedStatus(const VentrixArm& arm)
{
    // For the ColdFire family no ID is read and 0 is shown.
    const uint32_t coreId = arm.GetDeviceFamily() == VENTRIXARM_DEV_FAMILY_CF ? 0 : arm.JTAG_GetDeviceId(-1);
    const uint16_t speed = arm.GetSpeed();
    // Status slots: 1 connection, 2 core ID, 3 speed, 0 general state; TARGET_Disconnect clears 1
    // to 3.
    STATUS_SetText("Connected", 1);
    STATUS_SetText(TEXT_Printf("Core Id: 0x%.8X", coreId), 2);
    STATUS_SetText(
        speed == VENTRIXARM_SPEED_ADAPTIVE ? std::string("Adaptive clocking") : TEXT_Printf("Speed: %d kHz", speed), 3);
    STATUS_SetText("Ready", 0);
}

TargetTimeouts ReadTimeouts()
{
    return {GetTimeoutProgram(), GetTimeoutErase(), GetTimeoutCheckBlank(), GetTimeoutCalcCRC(), GetTimeoutReadBack()};
}

}  // namespace

void ReportProbeError(const char* text)
{
    // Stored before logging so that TARGET_OpenProbe can skip an identical failure text returned
    // by OpenEx.
    lastProbeError = text ? text : "";
    LOG_Error(lastProbeError);
}

void TARGET_SetHooks(TargetHooks hooks)
{
    state.hooks = std::move(hooks);
}

bool TARGET_OpenProbe()
{
    // The exit handler is registered on the first call even if the open then fails; a registerExit
    // hook replaces std::atexit.
    if (state.exitHook == ExitHook::Exiting) {
        return false;
    }
    if (state.exitHook == ExitHook::NotRegistered) {
        state.exitHook = ExitHook::Registered;
        if (state.hooks.registerExit) {
            state.hooks.registerExit(TARGET_OnProgramExit);
        } else {
            std::atexit(TARGET_OnProgramExit);
        }
    }
    // Already open: succeeds without reselecting the probe or changing the log file.
    if (state.probeOpen) {
        return true;
    }
    const VentrixArm& arm = TARGET_Api();
    const std::string logFile = GetEnableVentrixLog() ? GetVentrixLogFile() : std::string();
    // Logging disabled or an empty file name passes null.
    arm.SetLogFile(logFile.empty() ? nullptr : logFile.c_str());
    const bool haveProject = PROJECT_IsOpen();
    // Without an open project a default-constructed ProjectGeneral picks the probe, and no target
    // interface is selected below.
    if (!SelectProbe(arm, haveProject ? PROJECT_GetGeneral() : ProjectGeneral{})) {
        return false;
    }
    lastProbeError.clear();
    // OpenEx returns null on success; otherwise its text is logged only if non-empty and not
    // already reported through ReportProbeError.
    if (const char* failure = arm.OpenEx(nullptr, ReportProbeError)) {
        if (*failure && lastProbeError != failure) {
            LOG_Error(failure);
        }
        return false;
    }
    if (haveProject) {
        arm.TIF_Select(PROJECT_GetConnection().TargetIF);
    }
    state.probeOpen = true;
    return true;
}

void TARGET_CloseProbe()
{
    if (state.probeOpen) {
        TARGET_Api().Close();
        state.probeOpen = false;
    }
}

bool TARGET_IsProbeOpen()
{
    return state.probeOpen;
}

// Returns true on failure and false on success or when already connected; the failure path closes
// the probe it may have opened.
bool TARGET_Connect()
{
    state.timeouts = ReadTimeouts();
    if (state.connected) {
        return false;
    }
    LOG_BeginOp("Connecting ...");
    const ProjectCPU cpu = PROJECT_GetCPU();
    // A device that is not fully supported only warns, in the log and in a message box, and the
    // connect goes on.
    if (MCULIST_IsNotFullySupported(cpu.McuIndex)) {
        const std::string name = MCULIST_GetDisplayName(cpu.McuIndex);
        LOG_Warn(TEXT_Printf("The device \"%s\" is not fully supported by now.", name.c_str()));
        MSG_Warning(
            nullptr,
            TEXT_Printf("The device \"%s\" is not fully supported by now.\nNot all operations will work properly!",
                        name.c_str()));
    }
    // Computed before opening so that CheckFlash's ID verification uses the current code.
    state.configCode = ConfigCode();
    const VentrixArm& arm = TARGET_Api();
    if (TARGET_OpenProbe() && RunConnectSequence(arm)) {
        ShowConnectedStatus(arm);
        state.connected = true;
    } else {
        TARGET_CloseProbe();
        LOG_Error("Failed to connect");
        STATUS_SetText("Failed to connect", 0);
    }
    RefreshProjectWindow();
    LOG_EndOp("Connected successfully");
    return !state.connected;
}

bool TARGET_IsConnected()
{
    return state.connected;
}

bool TARGET_StartApplication()
{
    // Any connection is dropped first, so the probe is opened fresh, used only for the reset and
    // closed again; returns false only when it cannot be opened.
    TARGET_Disconnect();
    if (!TARGET_OpenProbe()) {
        return false;
    }
    const VentrixArm& arm = TARGET_Api();
    ConfigureChain(arm, PROJECT_GetConnection());
    // ARM7 and ARM9 cores run on from a reset that does not halt them; the
    // other kinds stop at their reset vector and are started.
    if (static_cast<CoreKind>(BANK_GetCoreKind()) == CoreKind::Arm) {
        arm.ResetNoHalt();
    } else {
        arm.Reset();
        arm.Go();
    }
    TARGET_CloseProbe();
    return true;
}

void TARGET_Disconnect()
{
    if (!state.connected) {
        return;
    }
    LOG_BeginOp("Disconnecting ...");
    // restoreTarget runs while the probe is still open and only with a project open; released runs
    // after the probe is closed.
    if (PROJECT_IsOpen() && state.hooks.restoreTarget) {
        state.hooks.restoreTarget();
    }
    TARGET_CloseProbe();
    if (state.hooks.released) {
        state.hooks.released();
    }
    state.connected = false;
    STATUS_SetText("Not connected", 1);
    STATUS_SetText("", 2);
    STATUS_SetText("", 3);
    RefreshProjectWindow();
    LOG_EndOp("Disconnected");
}

void TARGET_OnProgramExit()
{
    // Exiting is set first so that hooks called during the disconnect cannot reopen the probe;
    // CloseProbe covers a probe left open without a connection.
    state.exitHook = ExitHook::Exiting;
    TARGET_Disconnect();
    TARGET_CloseProbe();
}

uint32_t TARGET_GetClock()
{
    return state.clock;
}

void TARGET_SetClock(uint32_t hz)
{
    state.clock = hz;
}

// Measures again with the current project CPU and replaces the stored clock, even with 0 when no
// measurement applies.
uint32_t TARGET_MeasureClock()
{
    state.clock = MeasureCpuClock(TARGET_Api(), PROJECT_GetCPU());
    return state.clock;
}

uint32_t TARGET_GetConfigCode()
{
    return state.configCode;
}

uint32_t TARGET_ComputeConfigCode()
{
    return BANK_GetConfigCode();
}

// Returns the target voltage as the probe reports it, or -1 when the probe is closed or the status
// query fails.
int TARGET_GetSupplyVoltage()
{
    if (!state.probeOpen) {
        return -1;
    }
    VENTRIXARM_HW_STATUS status{};
    if (TARGET_Api().GetHWStatus(&status) != 0) {
        return -1;
    }
    return status.VTarget;
}

TargetTimeouts TARGET_GetTimeouts()
{
    return state.timeouts;
}
