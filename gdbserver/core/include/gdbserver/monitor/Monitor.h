// The monitor command interpreter: text commands that the debugger sends
// with "monitor" ('qRcmd' packets) and that script files feed line by line.
#pragma once

#include "gdbserver/ProbeLink.h"
#include "gdbserver/ServerState.h"
#include "gdbserver/targetcontrol/TargetControl.h"
#include "gdbserver/transport/KeepAliveWorker.h"

#include <string>
#include <string_view>

// Results of Monitor::execute.
inline constexpr int MONITOR_UNKNOWN = -1;
inline constexpr int MONITOR_HELP = 0;
inline constexpr int MONITOR_EXECUTED = 1;

// What the commands work on: the server's configuration and status, the
// probe for the commands that go straight to it, the target, and the
// keep-alive for long downloads.
struct MonitorContext {
    ServerConfig& config;
    ServerStatus& status;
    ProbeLink& probe;
    TargetControl& target;
    KeepAliveWorker& keepAlive;
};

class Monitor {
public:
    explicit Monitor(const MonitorContext& context) : context_(context) {}

    // Runs one command line; reply gets the command's text (empty when it
    // only logs). An empty line or "help" gives the help text.
    int execute(std::string_view line, std::string& reply);
    // Runs every command of a script file; replies are logged.
    void runScriptFile(const std::string& path);

private:
    MonitorContext context_;
};
