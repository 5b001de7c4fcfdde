// The target as the debugger and the monitor commands control it: its
// registers, memory, run control, breakpoints and semihosting, and what a
// debugger session prepares and leaves behind.
//
// Calls take the probe lock themselves unless marked otherwise; the pieces
// reached through registers(), breakpoints() and semihosting() need it held.
#pragma once

#include "gdbserver/ProbeLink.h"
#include "gdbserver/ServerState.h"
#include "gdbserver/semihosting/Semihosting.h"
#include "gdbserver/targetcontrol/Breakpoints.h"
#include "gdbserver/targetcontrol/RegisterCache.h"

#include <cstdint>
#include <span>

class TargetControl {
public:
    TargetControl(ProbeLink& probe, ServerConfig& config, ServerStatus& status);

    RegisterCache& registers() { return registers_; }
    Breakpoints& breakpoints() { return breakpoints_; }
    Semihosting& semihosting() { return semihosting_; }

    // The whole range or nothing; false without a target. A failed read is
    // a warning line.
    bool readMemory(uint32_t address, std::span<uint8_t> data);
    // The bytes written (all, or 0 without a target), verified when the
    // configuration asks for it.
    uint32_t writeMemory(uint32_t address, std::span<const uint8_t> data);

    // Starts the core; targetState tells who started it (TARGET_EXECUTING:
    // the debugger, whose session polls for the halt).
    void start(int targetState);
    void halt();
    // One pass of the halt poll (with semihosting); true when the core
    // stopped with a stop to report.
    bool pollHalt();
    bool haltPoll(CoreRun run = CoreRun::Continue);  // caller holds the probe lock
    // One instruction, or only signal 2 after an interrupt from the debugger.
    void step();
    // An interrupt that came while the core was not executing makes the
    // next step report signal 2 without stepping; a continue forgets it.
    void notePendingInterrupt() { pendingInterrupt_ = true; }
    void clearPendingInterrupt() { pendingInterrupt_ = false; }
    void reset(int type, int delay);  // below 0: keep the current type or delay

    // Dirty registers reach the core in the byte order they were cached in.
    void setEndian(int endian);
    void setSpeed(uint32_t kHz);  // caller holds the probe lock

    // Halts the core and reads its registers for a new debugger session (the
    // first session also sets the initial speed); presets them when the
    // configuration says so.
    void prepareSession();
    // Removes what the session left on the target and switches semihosting
    // off; the probe thread may try to connect again.
    void endSession();

private:
    ProbeLink& probe_;
    ServerConfig& config_;
    ServerStatus& status_;
    RegisterCache registers_;
    Breakpoints breakpoints_;
    Semihosting semihosting_;
    bool pendingInterrupt_ = false;
    bool firstSession_ = true;
};
