// A probe-library function table backed by a small in-memory target.
#pragma once

#include "gdbserver/GdbServer.h"

#include <array>
#include <atomic>
#include <map>
#include <string>
#include <vector>

struct FakeTarget {
    int family = VENTRIXARM_DEV_FAMILY_ARM7;
    int scanLen = 4;
    uint16_t voltage = 3300;
    bool hasError = false;
    std::atomic<bool> halted{true};  // also set by the test while the session polls
    bool stopsAtOnce = false;        // a started core halts at once (breakpoint hit)
    uint32_t stepEntersVector = 0;   // nonzero: a step takes an exception to this vector
    std::array<uint32_t, 40> regs{};         // ARM register indexes: the PC is 9
    std::map<uint32_t, uint8_t> memory;       // bytes that exist; others fail to read
    std::vector<std::string> calls;           // "ReadMem 100 4", "GoEx", ...
    std::map<int, uint32_t> breakpoints;      // handle -> address
    std::map<int, uint32_t> watchpoints;
    int nextHandle = 1;
    int resources = 8;                        // breakpoints plus watchpoints left
    bool bigEndian = true;
    VENTRIXARM_LOG* logCom = nullptr;         // the handler for the library's log text

    void reset();
    void fill(uint32_t address, std::vector<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            memory[address++] = b;
    }
    uint32_t word(uint32_t address) const;   // little-endian assembly
    bool called(std::string_view prefix) const;
    int breakpointAt(uint32_t address) const;  // its handle, or 0
};

// The fake behind the table (one per process; reset by FakeProbe).
FakeTarget& fakeTarget();
const VentrixArm& fakeProbeTable();
