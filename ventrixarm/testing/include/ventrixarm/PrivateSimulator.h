// Starts a private VentrixSim for one test: its own runtime folder (socket),
// state folder and TCP port, and points this process's probe library at it.
//
//   ventrix::testing::PrivateSimulator sim("ARM7TDMI.json");
//   VENTRIXARM_Open();   // USB 0 of this simulator
//
// Several simulators may run at once (tests run in parallel). Only one is the
// one the probe library reaches over USB: the most recently started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace ventrix::testing {

class PrivateSimulator {
public:
    // board: a board file name in the shipped boards folder or a path.
    explicit PrivateSimulator(const std::string& board = "Default.json", uint32_t serial = 50000001);
    ~PrivateSimulator();
    PrivateSimulator(const PrivateSimulator&) = delete;
    PrivateSimulator& operator=(const PrivateSimulator&) = delete;

    bool running() const { return pid_ > 0; }
    void stop();   // terminates the simulator (state stays)
    void kill();   // SIGKILL, as a crash would
    bool start();  // (re)starts it with the same folders and port
    int tcpPort() const { return tcpPort_; }
    uint32_t serial() const { return serial_; }
    const std::filesystem::path& stateDir() const { return stateDir_; }
    const std::filesystem::path& runtimeDir() const { return runtimeDir_; }

    // Folder of the shipped board files and the VentrixSim program.
    static std::filesystem::path boardsDir();
    static std::filesystem::path programDir();

private:
    std::filesystem::path root_, runtimeDir_, stateDir_, board_;
    uint32_t serial_;
    int tcpPort_ = 0;
    pid_t pid_ = -1;
};

}  // namespace ventrix::testing
