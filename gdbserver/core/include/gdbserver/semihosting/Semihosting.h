// ARM semihosting: the target program's SWI requests for host files, the
// console (the server's log) and clocks, caught when the core stops at the
// semihosting vector.
//
// Every use needs the probe lock. Host files the target opened stay open
// until it closes them or the server ends.
#pragma once

#include "gdbserver/ProbeLink.h"
#include "gdbserver/ServerState.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>

inline constexpr uint32_t SEMIHOSTING_CONSOLE_HANDLE = 0xFFFFFF00;

// How the core was started, which decides where a request leaves it: a run
// goes on, a step ends.
enum class CoreRun { Continue, Step };

class Semihosting {
public:
    Semihosting(ProbeLink& probe, ServerConfig& config) : probe_(probe), config_(config) {}
    ~Semihosting() { closeHostFiles(); }
    Semihosting(const Semihosting&) = delete;
    Semihosting& operator=(const Semihosting&) = delete;

    // Catches the vector with the vector-catch register where the core has
    // one, else with a breakpoint; clears what is no longer needed.
    void armVector();
    // The core starts: the program's clock counts from here.
    void noteRunStart() { runStart10ms_ = hostTime10ms(); }
    // Serves the request of a core halted at the vector and resumes it;
    // true when the core stays halted (with its registers changed) and the
    // stop is to be reported.
    bool serve(CoreRun run);
    // Off, and the vector breakpoint forgotten (the session's clean-up on
    // the probe removes it).
    void endSession();

private:
    enum class Outcome { Answered, PassOn, Stop };
    Outcome perform(uint32_t operation, uint32_t block);
    bool readBlock(uint32_t address, std::span<uint32_t> words);
    std::FILE* hostFile(uint32_t handle);
    static uint32_t hostTime10ms();
    void closeHostFiles();

    ProbeLink& probe_;
    ServerConfig& config_;
    int vectorBreakpoint_ = 0;
    uint32_t vectorBreakpointAddress_ = 0;
    uint32_t runStart10ms_ = 0;
    std::map<uint32_t, std::FILE*> hostFiles_;
    uint32_t nextHostHandle_ = 1;
    int hostErrno_ = 0;
};
