// A simulated CPU core on Unicorn: memory, run control, the debug triggers
// and the time shared by all core kinds. Core kinds add their registers,
// reset, exception model and debug units.
//
// Time: the core counts the CPU cycles it runs, one per 16 bits of executed
// code, per translated block. Interrupts are taken at block boundaries: the
// hook before each block stops the engine when an event is due, and
// service() takes it with the engine stopped, so no per-instruction hook is
// ever needed for them. The same hook is the only way anything else stops a
// running engine: the engine repeats a bus access to a device when it is
// stopped during one.
#pragma once

#include "CoreTypes.h"

#include <unicorn/unicorn.h>

#include <atomic>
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

// A cycle count that is never reached.
inline constexpr uint64_t kNever = ~0ull;

// What a core needs from the board around it.
class CoreSystem {
public:
    virtual ~CoreSystem() = default;
    // The board's devices move on by the time of `cycles` CPU cycles (each
    // when it is next reached); settleDevices() brings every one up to that
    // time, so that their interrupt requests are current.
    virtual void elapse(uint64_t cycles) = 0;
    virtual void settleDevices() = 0;
    // CPU cycles until a device next changes an interrupt request by itself; kNever when none will.
    virtual uint64_t cyclesUntilDeviceEvent() = 0;
    // A reset the core requests for the whole system (AIRCR.SYSRESETREQ): the devices reset as by the RESET line.
    virtual void resetDevices() = 0;
    // The interrupt acknowledge cycle of a ColdFire core for a level: the
    // vector the interrupt controller answers, 0 for a spurious interrupt, or
    // -1 when nothing answers (the core takes the autovector).
    virtual int acknowledgeInterrupt(unsigned level) = 0;
    // A bus cycle of the core to a device, for the words exception entry
    // fetches (vectors in flash): the value in the core's byte order.
    virtual bool busRead(uint32_t addr, unsigned bytes, uint32_t& value) = 0;

    // Execute in place. Memory the engine may map over the device window that
    // holds `addr` for the core to fetch from, instead of the device's bus
    // cycles: what reads there return now, in target address order, for the
    // whole window. A device whose reads have side effects or change by
    // themselves (a flash that is busy or shows status) hands a copy of what
    // it drives, good for `validCycles` (kNever: until a store). The core
    // writes that memory only while code running from it stores into it, and
    // puts it back as it was.
    struct WindowMemory {
        const uint8_t* host = nullptr;  // nullptr: the window stays on the device
        bool copy = false;
        uint64_t validCycles = kNever;
    };
    virtual WindowMemory windowMemory(uint32_t addr) = 0;
};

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
    // Memory of the region at `base` with only its first `fitted` bytes
    // fitted: the engine sees them repeated over the whole region (address
    // lines above the fitted size not decoded). `fitted` is a multiple of the
    // engine's pages; the region's size gives back the whole memory.
    void fitMemory(uint32_t base, uint32_t fitted);
    using MmioRead = uint64_t (*)(uc_engine*, uint64_t offset, unsigned size, void* user);
    using MmioWrite = void (*)(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);
    bool mapMmio(uint32_t base, uint32_t size, MmioRead r, MmioWrite w, void* user);
    void attachSystem(CoreSystem* system) { system_ = system; }

    // Execute in place (see CoreSystem::windowMemory): a device window is
    // mapped as memory when the core fetches from it, for as long as the core
    // runs code from it. Code anywhere else, and every access once the device
    // may have changed, reaches the device by its bus cycles. refreshWindows()
    // puts the window back on its device before the core runs on (its state
    // changed outside the core: probe writes, reset); it may be called from a
    // bus access or parked.
    void refreshWindows();

    // Interrupt request inputs, driven by the board's devices with the engine
    // parked or from inside a bus access of the core: the external interrupt
    // lines of a Cortex-M NVIC, nIRQ (0) and nFIQ (1) of an ARM core, the
    // interrupt levels 1-7 of a ColdFire core.
    virtual void setInterruptLine(unsigned line, bool asserted) = 0;
    virtual unsigned interruptLines() const = 0;

    // Time of the core: CPU cycles it has run (see above). deviceAccess() is
    // called by the board on each device access of the core, so that the
    // devices see the time up to it. scheduleDeviceEvent() tells the core that
    // a device will change an interrupt request `cycles` from now.
    uint64_t cycles() const { return cycles_; }
    void deviceAccess();
    void scheduleDeviceEvent(uint64_t cycles);
    // From a bus access: the core polls a device that changes `cycles` from
    // now and does nothing else meanwhile, so its time moves on to the change
    // at once, as in a wait for interrupt (never past the core's next event).
    void pollUntil(uint64_t cycles);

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
    // Registers the core itself decodes on the bus (the Cortex-M private
    // peripheral bus), as the probe reaches them. False outside them.
    virtual bool readCoreSpace(uint32_t, uint8_t*, uint32_t) { return false; }
    virtual bool writeCoreSpace(uint32_t, const uint8_t*, uint32_t) { return false; }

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
    // Called whenever emulation returned: synchronous exceptions the hooks
    // recorded are entered here. A reason halts the core.
    virtual std::optional<StopReason> afterEmulation() { return std::nullopt; }
    // Asynchronous work before the core runs on, with the engine stopped:
    // timers, interrupts and their entry. A reason halts the core. Called when
    // requestService() asked for it, when an event is due, and on every start.
    virtual std::optional<StopReason> service() { return std::nullopt; }
    // What the core kind needs until the next service: the cycle at which it
    // wants service, and whether a pending interrupt waits only for a mask
    // register that instructions change (each block boundary then asks
    // interruptDue()).
    struct TimeNeeds {
        uint64_t nextEvent = kNever;
        bool maskWatched = false;
    };
    virtual TimeNeeds timeNeeds() { return {}; }
    virtual bool interruptDue() { return false; }
    // Asks for service() at the next block boundary; from a hook, a bus
    // access, or with the engine parked.
    void requestService() { serviceDue_ = true; }
    // Wait for interrupt: no instructions run until wake(); the time moves on
    // to the next event meanwhile. A halt ends the sleep.
    void sleep() { asleep_ = true; }
    void wake() { asleep_ = false; }
    bool asleep() const { return asleep_; }
    // Addresses the core never fetches from (the Cortex-M execute-never regions).
    virtual bool executeNever(uint32_t) const { return false; }
    // Whether the core halts after a reset instead of running (Cortex-M reset vector catch).
    virtual bool haltsAfterReset() { return false; }
    // Sets the PC to where a hook stopped the engine: the engine keeps it
    // exact neither at a fetch trigger (ColdFire) nor before a translated
    // block once any code hook exists (it then holds the start of an earlier
    // block, which would run twice). ARM cores keep their instruction set state.
    virtual void syncStopPc(uint32_t addr);
    // Ends the run thread. The thread calls the virtual functions above, so
    // each core kind calls this in its destructor, before its part is gone.
    void stopThread();
    // Stops emulation from inside a hook with the given reason.
    void haltFromHook(StopReason why);
    // Stops emulation from inside a hook (not a bus access) without halting the core.
    void stopEngine();
    // True when a fetch trigger covers addr (the core steps off it before running).
    bool triggerCovers(uint32_t addr) const;
    // Executes exactly one instruction with triggers suppressed; engine parked.
    StopReason stepOne();
    // A value of 1, 2 or 4 bytes in the core's byte order, read through the
    // engine without a bus cycle (from inside a hook or with the engine parked).
    uint32_t peek(uint32_t addr, int size);
    // True when addr lies in a bus device window that the engine does not map
    // as memory at the moment: the engine cannot fetch instructions from it.
    bool onBusDevice(uint32_t addr) const;
    // An aligned word in the core's byte order, in RAM, ROM or a bus device:
    // what exception entry stacks into and fetches vectors from. Stores reach
    // writable RAM only. False elsewhere.
    bool loadWord(uint32_t addr, uint32_t& value);
    bool storeWord(uint32_t addr, uint32_t value);
    // Whether the core runs; with the engine parked or from the run thread.
    bool runningNow() const { return running_; }

    uc_engine* uc_ = nullptr;
    std::vector<MemRegionMap> regions_;
    CoreSystem* system_ = nullptr;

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
    // Hands the cycles run since the last report to the devices.
    void reportCycles();
    // service() with the time reported before and the next service planned after it.
    std::optional<StopReason> runService();
    // Runs the engine from the PC until something stops it.
    uc_err emulate();
    // Decides why emulation ended: a hook, pending work of the core kind, or an error.
    StopReason settle(uc_err err);
    static void fetchHook(uc_engine*, uint64_t addr, uint32_t size, void* user);
    static void dataHook(uc_engine*, uc_mem_type type, uint64_t addr, int size, int64_t value, void* user);
    static void boundaryHook(uc_engine*, uint64_t addr, uint32_t size, void* user);
    static void blockHook(uc_engine*, uint64_t addr, uint32_t size, void* user);
    static void intrHook(uc_engine*, uint32_t intno, void* user);
    static bool writeProtHook(uc_engine*, uc_mem_type type, uint64_t addr, int size, int64_t value, void* user);

    // A bus device window: the device's bus cycles, or memory its device offered.
    struct Window {
        uint32_t first = 0, last = 0;
        MmioRead read = nullptr;
        MmioWrite write = nullptr;
        void* user = nullptr;
        const uint8_t* memory = nullptr;  // mapped as memory (fetch, read; stores trap)
        bool copy = false;                // the memory is a copy, dropped at the next service
        bool leaveDue = false;            // stored into: back to the device at the next block
        std::vector<uint8_t> saved;       // the memory as it was before stores changed it
    };
    Window* windowAt(uint32_t addr);
    const Window* windowAt(uint32_t addr) const;
    // Maps the window onto `memory`, or onto its device for nullptr.
    void mapWindow(Window& w, const uint8_t* memory, bool copy);
    // A fetch from a window on its device: maps the memory its device offers
    // for fetching; false when it offers none (the fetch is a bus error).
    bool fetchFromWindow(uint32_t pc);
    // With the engine stopped: the mapped window back on its device when due.
    void updateWindows();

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
    bool suppressTriggers_ = false;   // while stepping off a breakpoint
    std::optional<uint32_t> stopPc_;  // where a hook stopped the engine, for syncStopPc()
    uint64_t instLimit_ = 0;          // 0 = unlimited
    uint64_t instRun_ = 0;
    uc_hook boundaryHook_ = 0;
    uc_hook blockHook_ = 0;
    uint64_t cycles_ = 0;
    uint64_t cyclesReported_ = 0;
    uint64_t nextEvent_ = kNever;  // cycle at which service() is due
    bool maskWatched_ = false;     // each block asks interruptDue()
    bool serviceDue_ = true;
    bool asleep_ = false;
    bool stepping_ = false;                // the block hook leaves the time to stepOne()
    std::atomic<bool> parkWanted_{false};  // another thread waits for the engine to stop
    bool stopAsked_ = false;               // a hook stopped the engine
    uc_hook intrHook_ = 0;
    bool watchHit_ = false;  // a watchpoint fired; the core halts at an instruction boundary
    int watchSlack_ = 0;     // instructions still to complete before it does
    bool intsMaskedByGo_ = false;
    uint32_t intsPrevious_ = 0;
    std::vector<Window> windows_;
    Window* mapped_ = nullptr;  // the one window mapped as memory
    bool windowsRefreshDue_ = false;
    bool fetchRetried_ = false;  // settle() mapped a window for a fetch: the engine goes again
    uc_hook writeProtHook_ = 0;
    std::vector<std::pair<std::string, std::vector<FetchTrigger>>> fetchSources_;
    std::vector<std::pair<std::string, std::vector<DataTrigger>>> dataSources_;
    std::vector<InstalledFetch> fetchHooks_;
    std::vector<InstalledData> dataHooks_;
};

}  // namespace ventrix::sim
