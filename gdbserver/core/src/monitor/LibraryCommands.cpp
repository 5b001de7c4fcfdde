// Settings the probe library keeps: each becomes a text command for it.
#include "MonitorCommands.h"

#include "platform/Text.h"

namespace {

// Sends a text command to the probe library; its answer is not used.
void passToProbe(MonitorContext& context, const std::string& command)
{
    // The library's answer lands in this buffer and is dropped; the probe lock is held for the
    // call.
    char answer[128];
    ProbeLockGuard guard(context.probe.lock);
    context.probe.arm.ExecCommand(command.c_str(), answer, sizeof answer);
}

// "[=] <Value>": the command for on (not 0) or off.
void flashSwitch(MonitorContext& context, CommandCursor& args, std::string& reply, const char* on, const char* off,
                 const char* what)
{
    // "= 2" or any other non-zero value sends the on command, for example "EnableFlashDL".
    args.skip('=');
    uint32_t value;
    if (!args.number(value, reply))
        return;
    passToProbe(context, value ? on : off);
    reply = TEXT_Printf("%s %s", what, value ? "enabled" : "disabled");
}

// "<Value>" as 1 (not 0) or 0 in the library's setting.
void allow(MonitorContext& context, CommandCursor& args, std::string& reply, const char* command, const char* what)
{
    uint32_t value;
    if (!args.number(value, reply))
        return;
    // Any non-zero value becomes 1 before formatting, so 5 sends "SetAllowRemoteRead = 1".
    passToProbe(context, TEXT_Printf(command, value ? 1 : 0));
    reply = TEXT_Printf("%s %s", what, value ? "ON" : "OFF");
}

// The value fills the %d of both the command and the reply template, so "readclocks 3" sends
// "SetReadClocks = 3" and replies "ReadClocks = 3".
void clocks(MonitorContext& context, CommandCursor& args, std::string& reply, const char* command, const char* answer)
{
    uint32_t value;
    if (!args.number(value, reply))
        return;
    passToProbe(context, TEXT_Printf(command, static_cast<int>(value)));
    reply = TEXT_Printf(answer, static_cast<int>(value));
}

}  // namespace

namespace monitor {

// "[=] <Name>"; the name is read with a limit of 63 and sent as "Device = <Name>".
void flashDevice(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    args.skip('=');
    const std::string device = args.text(63);
    passToProbe(context, "Device = " + device);
    reply = "Select flash device: " + device;
}

void flashDownload(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    flashSwitch(context, args, reply, "EnableFlashDL", "DisableFlashDL", "Flash download");
}

void flashBreakpoints(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    flashSwitch(context, args, reply, "EnableFlashBPs", "DisableFlashBPs", "Flash breakpoints");
}

// "[=] <Hz>"; the frequency is sent in Hz with no conversion.
void flashCpuClock(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    args.skip('=');
    uint32_t hz;
    if (!args.number(hz, reply))
        return;
    passToProbe(context, TEXT_Printf("CPUClockFreq = %d", static_cast<int>(hz)));
    reply = TEXT_Printf("CPU clock frequency set to %d Hz", static_cast<int>(hz));
}

void allowRemoteRead(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    allow(context, args, reply, "SetAllowRemoteRead = %d", "AllowRemoteRead");
}

void allowRemoteWrite(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    allow(context, args, reply, "SetAllowRemoteWrite = %d", "AllowRemoteWrite");
}

void readClocks(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    clocks(context, args, reply, "SetReadClocks = %d", "ReadClocks = %d");
}

void writeClocks(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    clocks(context, args, reply, "SetWriteClocks = %d", "WriteClocks = %d");
}

void allowSimulation(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    allow(context, args, reply, "SetAllowSimulation %d", "AllowSimulation");
}

// Takes no arguments; this command and enableChecks only switch the library's
// SetCheckModeAfterRead between 0 and 1.
void disableChecks(MonitorContext& context, CommandCursor&, std::string& reply)
{
    passToProbe(context, "SetCheckModeAfterRead = 0");
    reply = "DisableChecks";
}

void enableChecks(MonitorContext& context, CommandCursor&, std::string& reply)
{
    passToProbe(context, "SetCheckModeAfterRead = 1");
    reply = "EnableChecks";
}

}  // namespace monitor
