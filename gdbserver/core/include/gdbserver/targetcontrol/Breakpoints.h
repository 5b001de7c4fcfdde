// The breakpoints and watchpoints set for the debugger and by monitor
// commands, kept with their probe-library handles so that they can be
// removed one by one and all together when a session ends or the probe
// closes.
//
// Every use needs the probe lock. Without a target every call but removeAll
// fails at once.
#pragma once

#include "gdbserver/ProbeLink.h"

#include <cstdint>
#include <vector>

class Breakpoints {
public:
    explicit Breakpoints(ProbeLink& probe) : probe_(probe) {}

    // Instruction breakpoints of 2 (Thumb) or 4 (ARM) bytes.
    bool setBreakpoint(uint32_t address, int size);
    bool removeBreakpoint(uint32_t address, int size);
    // Watchpoints of 1, 2 or 4 bytes; type 2 write, 3 read, 4 access.
    bool setWatchpoint(uint32_t address, int size, int type);
    bool removeWatchpoint(uint32_t address, int size);
    // A watchpoint with all the probe library's parameters.
    void setDataWatchpoint(uint32_t address, uint32_t addressMask, uint32_t data, uint32_t dataMask, uint8_t access,
                           uint8_t accessMask);
    bool removeBreakpointByHandle(int handle) { return removeByHandle(breakpoints_, handle, true); }
    bool removeWatchpointByHandle(int handle) { return removeByHandle(watchpoints_, handle, false); }
    // Halts a running core first; without a target the records are dropped.
    void removeAll(bool breakpoints = true, bool watchpoints = true);

private:
    struct Watch {
        int handle;
        uint32_t address;
    };
    bool removeByHandle(std::vector<Watch>& list, int handle, bool breakpoint);

    ProbeLink& probe_;
    std::vector<Watch> breakpoints_;  // oldest first; searched from the newest
    std::vector<Watch> watchpoints_;
};
