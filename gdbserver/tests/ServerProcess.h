// The server program in console mode, run from a private program folder (its
// own settings and log file), and a real debugger to drive it.
#pragma once

#include "platform/testing/TempFolder.h"
#include "ventrixarm/PrivateSimulator.h"

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

int freePort();
std::string readFile(const std::string& path);
std::string hex(uint32_t value);  // "0x1F"
size_t countOf(const std::string& text, const std::string& part);

// gdb-multiarch in batch mode: takes the symbols of program, connects to the
// server on port and runs the commands; its output. A debugger left waiting
// is ended after a minute.
std::string runGdb(const std::string& program, int port, const std::vector<std::string>& commands);

class ServerProcess {
public:
    // extra: arguments after "-nogui -port <port>"; workFolder: the server's
    // working folder (semihosting's host files); settings: the settings file.
    ServerProcess(int port, std::vector<std::string> extra, const std::string& workFolder = {},
                  const std::string& settings = {});
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int stop();  // SIGINT; the exit code
    // Waits up to 10 s for the count-th appearance of text in the output.
    bool waitFor(const std::string& text, size_t count = 1);
    // Waits for the target connection and the listener.
    bool ready() { return waitFor("JTAG ID:") && waitFor("Listening on TCP/IP port"); }
    std::string output() const { return readFile(output_); }
    // A file in the program folder (settings, log file).
    std::string programFile(const std::string& name) const { return program_.file(name); }

private:
    TempFolder program_;
    std::string output_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// A private simulated board and a server that serves it on a free port.
struct ServedBoard {
    explicit ServedBoard(const char* boardFile) : sim(boardFile), server(port, {}) {}
    bool ready() { return sim.running() && server.ready(); }

    ventrix::testing::PrivateSimulator sim;
    int port = freePort();
    ServerProcess server;
};
