// The GDB server without its window: the probe and target connection, the
// debugger session with its packet handlers, monitor commands, script files
// and semihosting, and the session, probe and worker threads.
//
// Every probe access goes through the VentrixArm table handed in (the
// run-time binding in programs, a fake in tests) and runs inside the probe
// lock. Handlers run on the session thread.
#pragma once

#include "gdbserver/session/DebuggerLink.h"
#include "gdbserver/session/KeepAliveWorker.h"
#include "gdbserver/ServerState.h"
#include "gdbserver/StopRequest.h"
#include "gdbserver/monitor/Monitor.h"
#include "gdbserver/probe/ProbeLink.h"
#include "gdbserver/probe/ProbeWatch.h"
#include "gdbserver/target/TargetControl.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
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

    // Banner and probe-library version lines at start-up.
    void logStartBanner();

    // Threads. start() runs the session thread (command line, listener,
    // sessions), the probe thread and the worker; stop() ends them all.
    void start(std::vector<std::string> arguments);
    void stop();
    // Set when the listener could not be opened (the program then exits 1).
    bool listenerFailed() const { return listenerFailed_; }

    // Command-line arguments (after the program name), processed in order.
    void processCommandLine(const std::vector<std::string>& arguments);

    // One debugger session over an accepted connection: preparation, "-xc"
    // script, packet loop, end of session.
    void runSession(int socket, uint32_t address);
    // Handles one received packet; replies through the session connection.
    void handlePacket(std::string_view packet);

private:
    // Ends the running session and closes the probe (after an error line).
    void closeAfterError();
    void sessionLoop(std::vector<std::string> arguments);

    // Packet handlers.
    void handleReadRegisters();
    void handleWriteRegisters(std::string_view args);
    void handleReadRegister(std::string_view args);
    void handleWriteRegister(std::string_view args);
    void handleReadMemory(std::string_view args);
    void handleWriteMemory(std::string_view args, bool binary);
    void takeResumeAddress(std::string_view args, bool withSignal);
    void handleContinue(std::string_view args, bool withSignal);
    void handleStep(std::string_view args, bool withSignal);
    void handleInterrupt();
    void handleBreakpoint(std::string_view args, bool insert);
    void handleQuery(std::string_view args);
    void handleMonitor(std::string_view hex);
    void handleThread(std::string_view packet);
    void sendStopReply(char letter);

    ServerConfig config_;
    ServerStatus status_;
    ProbeLink probe_;
    TargetControl target_;
    ProbeWatch probeWatch_;

    DebuggerLink debugger_;
    KeepAliveWorker keepAlive_;
    Monitor monitor_;
    std::atomic<bool> endOfSession_{false};

    // Threads and listener.
    std::thread sessionThread_;
    std::thread probeThread_;
    StopRequest stop_;
    std::atomic<int> listener_{-1};
    std::atomic<bool> listenerFailed_{false};
    std::string scriptOnConnect_;
};
