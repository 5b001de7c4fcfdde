// The session thread's work: the listener, and one debugger session at a
// time over an accepted connection, from the target's preparation and the
// "-xc" script through the packet loop with its halt poll to the clean-up.
#pragma once

#include "gdbserver/ServerState.h"
#include "gdbserver/StopRequest.h"
#include "gdbserver/monitor/Monitor.h"
#include "gdbserver/session/PacketHandlers.h"
#include "gdbserver/targetcontrol/TargetControl.h"
#include "gdbserver/transport/DebuggerLink.h"

#include <atomic>
#include <cstdint>
#include <string>

class Session {
public:
    Session(DebuggerLink& debugger, PacketHandlers& packets, TargetControl& target, Monitor& monitor,
            const ServerConfig& config, ServerStatus& status, const StopRequest& stop)
        : debugger_(debugger), packets_(packets), target_(target), monitor_(monitor), config_(config), status_(status),
          stop_(stop)
    {
    }

    // The script run each time a debugger connects ("-xc").
    void setScriptOnConnect(std::string path) { scriptOnConnect_ = std::move(path); }
    // Listens on the configured port and serves one debugger after another
    // until a stop is requested. When the port cannot be opened it returns
    // at once, after its error line.
    void serve();
    // One session over an accepted connection.
    void run(int socket, uint32_t address);
    // Ends the waits of the session thread, in the listener and in a
    // session (any thread; stop requested first).
    void shutdown();
    // The program then exits with 1.
    bool listenerFailed() const { return listenerFailed_; }

private:
    DebuggerLink& debugger_;
    PacketHandlers& packets_;
    TargetControl& target_;
    Monitor& monitor_;
    const ServerConfig& config_;
    ServerStatus& status_;
    const StopRequest& stop_;
    std::string scriptOnConnect_;
    std::atomic<int> listener_{-1};
    std::atomic<bool> listenerFailed_{false};
};
