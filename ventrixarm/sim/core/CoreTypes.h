// What a core is and how its debug triggers are described, without the
// engine that runs it: whatever drives a core through a probe shares these.
#pragma once

#include <cstdint>
#include <functional>

namespace ventrix::sim {

enum class CoreKind { Arm7, Arm9, Arm11, CortexM0, CortexM3, ColdFire };

// What a Cortex-M core's implementation chooses: its NVIC's interrupt lines
// and priority bits (0: the core's default, M0 32 and 2, M3 64 and 3).
struct CortexMConfig {
    unsigned interruptLines = 0;
    unsigned priorityBits = 0;
};

// How a core is started.
struct RunOptions {
    uint64_t maxInsts = 0;            // halts by itself after this many instructions; 0 = no limit
    bool interruptsDisabled = false;  // interrupts masked while it runs, as they were once it halts
    bool stepOffBreakpoint = true;    // a breakpoint at the PC does not stop the first instruction
};

// Address range [lo, hi] (inclusive) on which an instruction fetch halts the core.
struct FetchTrigger {
    uint32_t lo = 0, hi = 0;
    // Precise match (called only for addresses inside [lo, hi]); empty = always.
    std::function<bool(uint32_t addr)> match;
};

// Data access watch: halts after an access inside [lo, hi] that `match` accepts.
struct DataTrigger {
    uint32_t lo = 0, hi = 0;
    std::function<bool(uint32_t addr, uint32_t value, int size, bool write)> match;
};

}  // namespace ventrix::sim
