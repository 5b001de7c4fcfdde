// The monitor commands. Each reads its arguments from the cursor, works on
// the context and writes its reply text (or nothing); commands that need
// the probe or the target do nothing without it but still reply.
#pragma once

#include "CommandCursor.h"
#include "gdbserver/monitor/Monitor.h"

#include <string>
#include <vector>

using MonitorCommandFunction = void(MonitorContext& context, CommandCursor& args, std::string& reply);

struct MonitorCommand {
    MonitorCommandFunction* run;
    std::vector<const char*> names;  // a name may hold one blank ("flash device")
    const char* description;         // nullptr: not listed by "help"
    const char* syntax;              // nullptr: no arguments
};

// Every command, in the order names are matched and "help" lists them.
const std::vector<MonitorCommand>& MONITOR_Commands();

namespace monitor {

// Where the probe is and how it and the server are set up (SetupCommands.cpp).
MonitorCommandFunction listeningPort, selectAttachment, targetInterface, jtagConfiguration, byteOrder, interfaceSpeed,
    semihostingEnable, semihostingArmSwi, semihostingThumbSwi, verifyDownload;

// The core: reset, run control, registers (CoreCommands.cpp).
MonitorCommandFunction reset, halt, go, step, delay, waitForHalt, coreRegister, registerDump, cp15Register, iceRegister;

// Breakpoints and data watchpoints by hand (BreakpointCommands.cpp).
MonitorCommandFunction setBreakpoint, clearBreakpoints, watchBytes, watchHalfwords, watchWords, clearWatchpoints;

// Target memory (MemoryCommands.cpp).
MonitorCommandFunction memoryU8, memoryU16, memoryU32, loadBinary;

// Settings the probe library keeps (LibraryCommands.cpp).
MonitorCommandFunction flashDevice, flashDownload, flashBreakpoints, flashCpuClock, allowRemoteRead, allowRemoteWrite,
    readClocks, writeClocks, allowSimulation, disableChecks, enableChecks;

// Runs action under the probe lock when the probe is open.
template <class Action>
void whenProbeOpen(MonitorContext& context, Action&& action)
{
    ProbeLockGuard guard(context.probe.lock);
    if (context.probe.open)
        action();
}

// Runs action under the probe lock when the target is connected.
template <class Action>
void whenTargetConnected(MonitorContext& context, Action&& action)
{
    ProbeLockGuard guard(context.probe.lock);
    if (context.probe.targetConnected)
        action();
}

}  // namespace monitor
