// The debugger's packets: dispatch by the first character and a handler for
// each, replying through the session's connection. All run on the session
// thread.
#pragma once

#include "gdbserver/ProbeLink.h"
#include "gdbserver/ServerState.h"
#include "gdbserver/monitor/Monitor.h"
#include "gdbserver/targetcontrol/TargetControl.h"
#include "gdbserver/transport/DebuggerLink.h"
#include "gdbserver/transport/KeepAliveWorker.h"

#include <atomic>
#include <string_view>

class PacketHandlers {
public:
    PacketHandlers(DebuggerLink& debugger, KeepAliveWorker& keepAlive, ProbeLink& probe, TargetControl& target,
                   Monitor& monitor, const ServerConfig& config, ServerStatus& status)
        : debugger_(debugger), keepAlive_(keepAlive), probe_(probe), target_(target), monitor_(monitor),
          config_(config), status_(status)
    {
    }

    void beginSession() { sessionEnded_ = false; }
    // Set by a detach or kill packet.
    bool sessionEnded() const { return sessionEnded_; }

    void handle(std::string_view packet);
    // The interrupt character: halts an executing core with a stop reply,
    // else the next step reports it.
    void handleInterrupt();
    // "S" or "T" with the signal of the last stop.
    void sendStopReply(char letter);

private:
    void readRegisters();
    void writeRegisters(std::string_view args);
    void readRegister(std::string_view args);
    void writeRegister(std::string_view args);
    void readMemory(std::string_view args);
    void writeMemory(std::string_view args, bool binary);
    void takeResumeAddress(std::string_view args, bool withSignal);
    void continueCore(std::string_view args, bool withSignal);
    void stepCore(std::string_view args, bool withSignal);
    void breakpoint(std::string_view args, bool insert);
    void query(std::string_view args);
    void monitorCommand(std::string_view hex);
    void thread(std::string_view packet);

    DebuggerLink& debugger_;
    KeepAliveWorker& keepAlive_;
    ProbeLink& probe_;
    TargetControl& target_;
    Monitor& monitor_;
    const ServerConfig& config_;
    ServerStatus& status_;
    std::atomic<bool> sessionEnded_{false};
};
