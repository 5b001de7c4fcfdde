// What the console and the window programs share: settings, log file and
// the server's start and stop.
#pragma once

#include "gdbserver/GdbServer.h"

#include <atomic>
#include <string>
#include <vector>

class ServerProgram {
public:
    explicit ServerProgram(std::vector<std::string> arguments);
    ~ServerProgram();

    GdbServer& server() { return server_; }
    // Opens or closes the log file "VentrixGDB.log" in the settings folder.
    void setLogFile(bool on);
    void start();
    void stop();  // also saves the settings
    bool stopping() const { return stopping_; }

private:
    GdbServer server_;
    std::vector<std::string> arguments_;
    std::atomic<bool> stopping_{false};
};

// Call before any thread starts; then GDBSERVER_RunConsole waits for them.
void GDBSERVER_BlockStopSignals();
int GDBSERVER_RunConsole(ServerProgram& program);
int GDBSERVER_RunWindow(ServerProgram& program, int argc, char** argv);
