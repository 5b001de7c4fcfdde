// A simulated CPU core on Unicorn: memory, run control and the debug triggers
// shared by all core kinds. Core kinds add their registers, reset, exception
// model and debug units.
#pragma once

#include "CoreTypes.h"

#include <unicorn/unicorn.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ventrix::sim {

// Why the core last stopped.
enum class StopReason { None, DebugRequest, Breakpoint, Watchpoint, Step, InstLimit, VectorCatch, Fault, Reset };

struct MemRegionMap {
    uint32_t base = 0;
    uint32_t size = 0;
    uint8_t* host = nullptr;  // backing store (owned by the board)
    bool cpuWritable = true;
};

class Core {
public:
    Core(CoreKind kind, bool bigEndian);
    virtual ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    CoreKind kind() const { return kind_; }
    bool bigEndian() const { return bigEndian_; }
    bool ok() const { return uc_ != nullptr; }

    // Board set-up (before the first run).
    bool mapMemory(const MemRegionMap& region);
    using MmioRead = uint64_t (*)(uc_engine*, uint64_t offset, unsigned size, void* user);
    using MmioWrite = void (*)(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);
    bool mapMmio(uint32_t base, uint32_t size, MmioRead r, MmioWrite w, void* user);

    // Run control. All calls are thread safe; the engine is only touched while parked.
    void go(const RunOptions& options);
    bool halt();  // false when the core does not halt (injected fault)
    bool isHalted();
    bool step();
    StopReason lastStop();
    void reset(bool haltAfter);
    void holdInReset(bool held);
    bool inReset();
    void setHaltRefused(bool refuse);  // fault injection: the core will not halt

    // Memory through the core's bus (probe view). False when unmapped.
    bool readMemory(uint32_t addr, uint8_t* out, uint32_t n);
    bool writeMemory(uint32_t addr, const uint8_t* in, uint32_t n);

    // Registers by probe index.
    bool readReg(int index, uint32_t& value);
    bool writeReg(int index, uint32_t value);
    virtual std::string regName(int index) const = 0;
    virtual int numRegs() const = 0;

    // Debug units by register number. A core kind without the unit answers
    // false, so callers need not know which kind they drive.
    virtual bool readIce(int, uint32_t&) { return false; }
    virtual bool writeIce(int, uint32_t) { return false; }
    virtual bool readDebugReg(uint32_t, uint32_t&) { return false; }
    virtual bool writeDebugReg(uint32_t, uint32_t) { return false; }
    virtual bool readControl(uint32_t, uint32_t&) { return false; }
    virtual bool writeControl(uint32_t, uint32_t) { return false; }
    virtual bool readCp15(int, int, int, int, uint32_t&) { return false; }
    virtual bool writeCp15(int, int, int, int, uint32_t) { return false; }
    // The control registers sit on the bus instead of inside the core.
    virtual bool controlRegistersMapped() const { return false; }

    // Triggers owned by named sources ("bp", "ice", "cfdbg", ...).
    void setFetchTriggers(const std::string& source, std::vector<FetchTrigger> triggers);
    void setDataTriggers(const std::string& source, std::vector<DataTrigger> triggers);

    // Runs fn with the engine parked (core stopped if running, resumed afterwards).
    template <class F>
    auto parked(F&& fn)
    {
        std::unique_lock lk(mu_);
        park(lk);
        struct Unpark {
            Core* c;
            ~Unpark() { c->unpark(); }
        } guard{this};
        return fn();
    }

    uc_engine* engine() { return uc_; }

protected:
    // Core-specific parts, all called with the engine parked.
    virtual bool doReadReg(int index, uint32_t& value) = 0;
    virtual bool doWriteReg(int index, uint32_t value) = 0;
    virtual uint64_t startAddress() = 0;  // PC for uc_emu_start (with Thumb bit)
    virtual void doReset() = 0;           // registers to reset state
    // Masks every interrupt and returns the mask bits as they were, which
    // restoreInterrupts() puts back.
    virtual uint32_t maskInterrupts() = 0;
    virtual void restoreInterrupts(uint32_t maskBits) = 0;
    // Instructions that still complete after the one whose access hit a
    // watchpoint, before the core halts.
    virtual int instructionsAfterWatchpoint() const { return 0; }
    // Called when emulation stopped with an error or CPU exception; returns true
    // when the core continues (exception taken), false when it halts.
    virtual bool onFault(uc_err err) = 0;
    // Exception raised through the interrupt hook; returns true to keep running.
    // Work that needs the engine stopped is left for afterEmulation().
    virtual bool onInterrupt(uint32_t intno) = 0;
    // Called whenever emulation returned; a reason halts the core.
    virtual std::optional<StopReason> afterEmulation() { return std::nullopt; }
    // Where a fetch trigger stopped the core, for engines that do not keep the PC exact.
    virtual void syncStopPc(uint32_t) {}
    // Ends the run thread. The thread calls the virtual functions above, so
    // each core kind calls this in its destructor, before its part is gone.
    void stopThread();
    // Stops emulation from inside a hook with the given reason.
    void haltFromHook(StopReason why);
    // True when a fetch trigger covers addr (the core steps off it before running).
    bool triggerCovers(uint32_t addr) const;
    // Executes exactly one instruction with triggers suppressed; engine parked.
    StopReason stepOne();
    // A value of 1, 2 or 4 bytes in the core's byte order, read through the
    // engine without a bus cycle (from inside a hook or with the engine parked).
    uint32_t peek(uint32_t addr, int size);
    // True when addr lies in a bus device: memory the target has but the engine
    // cannot fetch instructions from.
    bool onBusDevice(uint32_t addr) const;

    uc_engine* uc_ = nullptr;
    std::vector<MemRegionMap> regions_;

private:
    void park(std::unique_lock<std::mutex>& lk);
    void unpark();
    void runThread();
    void rebuildHooks();
    void invalidate(uint32_t lo, uint32_t hi);
    // Translated blocks only call the hooks that existed when they were made:
    // after adding or removing an all-address hook every block is retranslated.
    void invalidateAll();
    void restoreInterruptMask();
    // The hook before every instruction, present while the core counts
    // instructions or watches data.
    void updateBoundaryHook();
    // Decides why emulation ended: a hook, pending work of the core kind, or an error.
    StopReason settle(uc_err err);
    static void fetchHook(uc_engine*, uint64_t addr, uint32_t size, void* user);
    static void dataHook(uc_engine*, uc_mem_type type, uint64_t addr, int size, int64_t value, void* user);
    static void boundaryHook(uc_engine*, uint64_t addr, uint32_t size, void* user);
    static void intrHook(uc_engine*, uint32_t intno, void* user);

    struct InstalledFetch {
        FetchTrigger t;
        uc_hook h = 0;
        Core* owner = nullptr;
    };
    struct InstalledData {
        DataTrigger t;
        uc_hook h = 0;
        Core* owner = nullptr;
    };

    CoreKind kind_;
    bool bigEndian_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::thread thread_;
    bool quit_ = false;
    bool running_ = false;
    bool inEmu_ = false;
    int parkers_ = 0;
    bool heldInReset_ = false;
    bool haltRefused_ = false;
    StopReason lastStop_ = StopReason::Reset;
    StopReason hookStop_ = StopReason::None;
    bool suppressTriggers_ = false;  // while stepping off a breakpoint
    std::optional<uint32_t> fetchStopPc_;
    uint64_t instLimit_ = 0;  // 0 = unlimited
    uint64_t instRun_ = 0;
    uc_hook boundaryHook_ = 0;
    uc_hook intrHook_ = 0;
    bool watchHit_ = false;  // a watchpoint fired; the core halts at an instruction boundary
    int watchSlack_ = 0;     // instructions still to complete before it does
    bool intsMaskedByGo_ = false;
    uint32_t intsPrevious_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> busDevices_;  // first and last address
    std::vector<std::pair<std::string, std::vector<FetchTrigger>>> fetchSources_;
    std::vector<std::pair<std::string, std::vector<DataTrigger>>> dataSources_;
    std::vector<InstalledFetch> fetchHooks_;
    std::vector<InstalledData> dataHooks_;
};

}  // namespace ventrix::sim
