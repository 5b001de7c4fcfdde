// The GDB server without its window: the pieces of the server put together,
// and the session, probe and worker threads that run them.
//
//   session/        the session thread: listener, packet loop, packet handlers
//   probe/          the probe thread: opening the probe, connecting the target,
//                   watching the supply
//   monitor/        monitor commands and script files
//   transport/      the debugger's connection, its framing, the keep-alive worker
//   targetcontrol/  register cache, memory, run control, break- and watchpoints
//   semihosting/    the target program's requests for host services
// and, beside this file, what they all share: the configuration and status
// records, the probe link and lock, the log.
//
// Every probe access goes through the VentrixArm table handed in (the
// run-time binding in programs, a fake in tests) and runs inside the probe
// lock. An error line ends the debugger session and closes the probe.
#pragma once

#include "gdbserver/ProbeLink.h"
#include "gdbserver/ServerState.h"
#include "gdbserver/StopRequest.h"
#include "gdbserver/monitor/Monitor.h"
#include "gdbserver/probe/ProbeWatch.h"
#include "gdbserver/session/PacketHandlers.h"
#include "gdbserver/session/Session.h"
#include "gdbserver/targetcontrol/TargetControl.h"
#include "gdbserver/transport/DebuggerLink.h"
#include "gdbserver/transport/KeepAliveWorker.h"

#include <string>
#include <thread>
#include <vector>

class GdbServer {
public:
    GdbServer(const VentrixArm& arm, std::string lockFile);
    ~GdbServer();
    GdbServer(const GdbServer&) = delete;
    GdbServer& operator=(const GdbServer&) = delete;

    ServerConfig& config() { return config_; }
    ServerStatus& status() { return status_; }
    ProbeLink& probe() { return probe_; }
    ProbeWatch& probeWatch() { return probeWatch_; }
    TargetControl& target() { return target_; }
    Monitor& monitor() { return monitor_; }
    Session& session() { return session_; }

    // Banner and probe-library version lines at start-up.
    void logStartBanner();
    // Command-line arguments (after the program name), processed in order.
    void processCommandLine(const std::vector<std::string>& arguments);

    // start() runs the probe thread and the session thread (command line,
    // then listener and sessions); stop() ends them and closes the probe.
    void start(std::vector<std::string> arguments);
    void stop();
    // Set when the listener could not be opened (the program then exits 1).
    bool listenerFailed() const { return session_.listenerFailed(); }

private:
    // After an error line: ends the running session and closes the probe.
    void closeAfterError();

    ServerConfig config_;
    ServerStatus status_;
    ProbeLink probe_;
    TargetControl target_;
    ProbeWatch probeWatch_;
    DebuggerLink debugger_;
    KeepAliveWorker keepAlive_;
    Monitor monitor_;
    PacketHandlers packets_;
    StopRequest stop_;
    Session session_;
    std::thread sessionThread_;
    std::thread probeThread_;
};
