// VentrixSim's listeners: a Unix-domain socket for USB attachment and an
// optional TCP port; one thread per client connection.
#pragma once

#include "Probe.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ventrix::sim {

struct ServerOptions {
    std::filesystem::path runtimeDir;
    std::filesystem::path stateDir;
    int tcpPort = 19020;     // 0: no TCP listener
    bool listenAny = false;  // listen on every interface instead of loopback
};

class Server {
public:
    Server(ServerOptions options, std::vector<std::unique_ptr<Probe>> probes);
    ~Server();
    // Binds the listeners. Returns false with an error text.
    bool start(std::string& error);
    // Serves until stop() (or a signal handler) sets the flag.
    void serve(const std::atomic<bool>& stop);
    // Closes the listeners and removes the socket (sessions end with the process).
    void shutdown();

private:
    Probe* lookup(uint32_t kind, uint32_t value);

    ServerOptions options_;
    std::vector<std::unique_ptr<Probe>> probes_;
    int unixFd_ = -1;
    int tcpFd_ = -1;
    int lockFd_ = -1;
    std::atomic<int> nextSession_{1};
};

}  // namespace ventrix::sim
