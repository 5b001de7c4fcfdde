#include "Core.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace ventrix::sim {
namespace {

constexpr uint64_t kNoUntil = ~0ull;  // an end address the core never reaches

uc_engine* openEngine(CoreKind kind, bool bigEndian)
{
    uc_arch arch = UC_ARCH_ARM;
    int mode = UC_MODE_ARM;
    int model = UC_CPU_ARM_926;
    switch (kind) {
    case CoreKind::Arm7: model = UC_CPU_ARM_926; break;  // runs ARMv4T code; no CP15 through the probe
    case CoreKind::Arm9: model = UC_CPU_ARM_926; break;
    case CoreKind::Arm11: model = UC_CPU_ARM_1136; break;
    case CoreKind::CortexM0:
        mode = UC_MODE_THUMB | UC_MODE_MCLASS;
        model = UC_CPU_ARM_CORTEX_M0;
        break;
    case CoreKind::CortexM3:
        mode = UC_MODE_THUMB | UC_MODE_MCLASS;
        model = UC_CPU_ARM_CORTEX_M3;
        break;
    case CoreKind::ColdFire:
        arch = UC_ARCH_M68K;
        mode = UC_MODE_BIG_ENDIAN;
        model = UC_CPU_M68K_CFV4E;
        break;
    }
    if (bigEndian && arch == UC_ARCH_ARM)
        mode |= UC_MODE_BIG_ENDIAN;
    uc_engine* uc = nullptr;
    if (uc_open(arch, static_cast<uc_mode>(mode), &uc) != UC_ERR_OK)
        return nullptr;
    if (uc_ctl_set_cpu_model(uc, model) != UC_ERR_OK) {
        uc_close(uc);
        return nullptr;
    }
    return uc;
}

}  // namespace

Core::Core(CoreKind kind, bool bigEndian)
    : uc_(openEngine(kind, bigEndian)), kind_(kind), bigEndian_(bigEndian || kind == CoreKind::ColdFire)
{
    if (!uc_)
        return;
    uc_hook_add(uc_, &intrHook_, UC_HOOK_INTR, reinterpret_cast<void*>(&Core::intrHook), this, 1, 0);
    uc_hook_add(uc_, &blockHook_, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Core::blockHook), this, 1, 0);
    uc_hook_add(uc_, &writeProtHook_, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(&Core::writeProtHook), this, 1,
                0);
    thread_ = std::thread([this] { runThread(); });
}

Core::~Core()
{
    stopThread();
    if (uc_)
        uc_close(uc_);
}

void Core::stopThread()
{
    if (thread_.joinable()) {
        {
            std::unique_lock lk(mu_);
            quit_ = true;
            while (inEmu_) {
                parkWanted_ = true;
                cv_.wait_for(lk, std::chrono::microseconds(200));
            }
            cv_.notify_all();
        }
        thread_.join();
    }
}

bool Core::mapMemory(const MemRegionMap& region)
{
    uint32_t perms = UC_PROT_READ | UC_PROT_EXEC | (region.cpuWritable ? UC_PROT_WRITE : 0);
    if (uc_mem_map_ptr(uc_, region.base, region.size, perms, region.host) != UC_ERR_OK)
        return false;
    regions_.push_back(region);
    return true;
}

void Core::fitMemory(uint32_t base, uint32_t fitted)
{
    parked([&] {
        auto r = std::find_if(regions_.begin(), regions_.end(), [&](const MemRegionMap& m) { return m.base == base; });
        if (r == regions_.end() || fitted == 0)
            return 0;
        const uint32_t perms = UC_PROT_READ | UC_PROT_EXEC | (r->cpuWritable ? UC_PROT_WRITE : 0);
        uc_mem_unmap(uc_, r->base, r->size);
        for (uint64_t at = 0; at < r->size; at += fitted)
            uc_mem_map_ptr(uc_, r->base + at, std::min<uint64_t>(fitted, r->size - at), perms, r->host);
        uc_ctl_remove_cache(uc_, r->base, uint64_t{r->base} + r->size);
        return 0;
    });
}

bool Core::mapMmio(uint32_t base, uint32_t size, MmioRead r, MmioWrite w, void* user)
{
    if (uc_mmio_map(uc_, base, size, r, user, w, user) != UC_ERR_OK)
        return false;
    Window window;
    window.first = base;
    window.last = base + (size - 1);
    window.read = r;
    window.write = w;
    window.user = user;
    windows_.push_back(std::move(window));
    return true;
}

Core::Window* Core::windowAt(uint32_t addr)
{
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const Window& w) { return addr >= w.first && addr <= w.last; });
    return it == windows_.end() ? nullptr : &*it;
}

const Core::Window* Core::windowAt(uint32_t addr) const
{
    return const_cast<Core*>(this)->windowAt(addr);
}

bool Core::onBusDevice(uint32_t addr) const
{
    const Window* w = windowAt(addr);
    return w && !w->memory;
}

// Only ever called with the engine stopped: the engine cannot take a change
// of its memory map from inside an access (it crashes).
void Core::mapWindow(Window& w, const uint8_t* memory, bool copy)
{
    const uint64_t size = uint64_t{w.last} - w.first + 1;
    if (!w.saved.empty())
        std::memcpy(const_cast<uint8_t*>(w.memory), w.saved.data(), w.saved.size());
    w.saved.clear();
    w.leaveDue = false;
    uc_mem_unmap(uc_, w.first, size);
    if (memory) {
        // Mapped read-only: a store traps to writeProtHook(), the engine never writes it.
        const uint32_t perms = UC_PROT_READ | (executeNever(w.first) ? 0 : UC_PROT_EXEC);
        uc_mem_map_ptr(uc_, w.first, size, perms, const_cast<uint8_t*>(memory));
        uc_ctl_remove_cache(uc_, w.first, w.first + size);  // code translated from an earlier content
        mapped_ = &w;
    } else {
        uc_mmio_map(uc_, w.first, size, w.read, w.user, w.write, w.user);
        mapped_ = nullptr;
    }
    w.memory = memory;
    w.copy = copy;
}

bool Core::fetchFromWindow(uint32_t pc)
{
    Window* w = windowAt(pc);
    if (!w || w->memory || !system_ || executeNever(pc))
        return false;
    if (mapped_)
        mapWindow(*mapped_, nullptr, false);
    reportCycles();  // the device's state as of now
    const CoreSystem::WindowMemory m = system_->windowMemory(pc);
    if (!m.host)
        return false;
    mapWindow(*w, m.host, m.copy);
    if (m.copy && m.validCycles != kNever)
        nextEvent_ = std::min(nextEvent_, cycles_ + std::max<uint64_t>(1, m.validCycles));
    return true;
}

void Core::refreshWindows()
{
    windowsRefreshDue_ = true;
    requestService();
}

// With the engine stopped. The window goes back to its device when it is
// a copy, was stored into, changed outside the core, or the core runs on
// elsewhere: code outside the window reaches the device by its bus cycles.
void Core::updateWindows()
{
    const uint32_t pc = static_cast<uint32_t>(startAddress() & ~1ull);
    if (mapped_
        && (mapped_->copy || mapped_->leaveDue || windowsRefreshDue_ || pc < mapped_->first || pc > mapped_->last))
        mapWindow(*mapped_, nullptr, false);
    windowsRefreshDue_ = false;
}

// A store into the mapped window, by code running from it (or by a single
// step from elsewhere). The engine cannot leave the memory inside the store,
// so the store goes to the device here and the window returns to the device
// at the next block. Until then the rest of the block reads what the device
// drives now instead of the array; the memory, written by the store as
// well, is put back as it was when the window leaves.
bool Core::writeProtHook(uc_engine* uc, uc_mem_type, uint64_t addr, int size, int64_t value, void* user)
{
    auto* self = static_cast<Core*>(user);
    Window* w = self->mapped_;
    if (!w || addr < w->first || addr > w->last)
        return false;  // read-only memory: the core's fault
    auto* memory = const_cast<uint8_t*>(w->memory);
    if (w->saved.empty())
        w->saved.assign(memory, memory + (uint64_t{w->last} - w->first + 1));
    w->write(uc, addr - w->first, static_cast<unsigned>(size), static_cast<uint64_t>(value), w->user);
    if (const CoreSystem::WindowMemory m = self->system_->windowMemory(static_cast<uint32_t>(addr));
        m.copy && m.host != memory)
        std::memcpy(memory, m.host, w->saved.size());
    w->leaveDue = true;
    self->requestService();
    return true;
}

uint32_t Core::peek(uint32_t addr, int size)
{
    uint8_t b[4] = {};
    uc_mem_read(uc_, addr, b, static_cast<size_t>(size));
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint32_t{b[i]} << (bigEndian_ ? 8 * (size - 1 - i) : 8 * i);
    return v;
}

bool Core::loadWord(uint32_t addr, uint32_t& value)
{
    if (const Window* w = windowAt(addr); w && !w->memory)
        return addr % 4 == 0 && system_ && system_->busRead(addr, 4, value);
    const bool inRegion =
        windowAt(addr) != nullptr || std::any_of(regions_.begin(), regions_.end(), [&](const MemRegionMap& r) {
            return addr >= r.base && addr - r.base <= r.size - 4;
        });
    uint8_t b[4];
    if (addr % 4 || !inRegion || uc_mem_read(uc_, addr, b, 4) != UC_ERR_OK)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t{b[i]} << (bigEndian_ ? 8 * (3 - i) : 8 * i);
    return true;
}

bool Core::storeWord(uint32_t addr, uint32_t value)
{
    const bool writable = std::any_of(regions_.begin(), regions_.end(), [&](const MemRegionMap& r) {
        return r.cpuWritable && addr >= r.base && addr - r.base <= r.size - 4;
    });
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(value >> (bigEndian_ ? 8 * (3 - i) : 8 * i));
    return addr % 4 == 0 && writable && uc_mem_write(uc_, addr, b, 4) == UC_ERR_OK;
}

void Core::park(std::unique_lock<std::mutex>& lk)
{
    ++parkers_;
    while (inEmu_) {
        parkWanted_ = true;  // the block hook stops the engine
        cv_.wait_for(lk, std::chrono::microseconds(200));
    }
}

void Core::unpark()
{
    // Called with mu_ held (by parked()). Only a running core's thread waits
    // for the last parker; waking it for a halted core costs every probe
    // access two context switches.
    if (--parkers_ == 0 && running_)
        cv_.notify_all();
}

void Core::runThread()
{
    std::unique_lock lk(mu_);
    for (;;) {
        cv_.wait(lk, [&] {
            return quit_ || (running_ && parkers_ == 0 && (!asleep_ || serviceDue_ || nextEvent_ != kNever));
        });
        if (quit_)
            return;
        // A sleeping core runs no instructions: its time moves on to the next event.
        if (asleep_ && !serviceDue_)
            cycles_ = std::max(cycles_, nextEvent_);
        StopReason why = StopReason::None;
        if (serviceDue_ || cycles_ >= nextEvent_) {
            if (auto r = runService())
                why = *r;
        }
        if (why == StopReason::None && asleep_) {
            lk.unlock();  // lets a parker in between the events of a sleeping core
            std::this_thread::yield();
            lk.lock();
            continue;
        }
        if (why == StopReason::None) {
            inEmu_ = true;
            hookStop_ = StopReason::None;
            parkWanted_ = false;  // a parker that comes now sees inEmu_ and asks again
            lk.unlock();
            uc_err err = emulate();
            lk.lock();
            inEmu_ = false;
            why = settle(err);
        }
        if (why != StopReason::None) {
            running_ = false;
            asleep_ = false;
            lastStop_ = why;
            restoreInterruptMask();
        }
        cv_.notify_all();
    }
}

uc_err Core::emulate()
{
    stopAsked_ = false;
    uc_err err = uc_emu_start(uc_, startAddress(), kNoUntil, 0, 0);
    // Nothing stopped the engine: it waits for an interrupt (WFI, STOP).
    if (err == UC_ERR_OK && !stopAsked_)
        asleep_ = true;
    return err;
}

std::optional<StopReason> Core::runService()
{
    serviceDue_ = false;
    reportCycles();
    if (system_)
        system_->settleDevices();
    updateWindows();
    std::optional<StopReason> why = service();
    const TimeNeeds needs = timeNeeds();
    const uint64_t device = system_ ? system_->cyclesUntilDeviceEvent() : kNever;
    nextEvent_ = std::min(needs.nextEvent, device == kNever ? kNever : cycles_ + device);
    maskWatched_ = needs.maskWatched;
    return why;
}

void Core::reportCycles()
{
    if (system_ && cycles_ != cyclesReported_)
        system_->elapse(cycles_ - cyclesReported_);
    cyclesReported_ = cycles_;
}

void Core::deviceAccess()
{
    reportCycles();
}

void Core::pollUntil(uint64_t cycles)
{
    const uint64_t event = nextEvent_ > cycles_ ? nextEvent_ - cycles_ : 0;
    cycles_ += std::min(cycles, event);
}

void Core::scheduleDeviceEvent(uint64_t cycles)
{
    if (cycles != kNever)
        nextEvent_ = std::min(nextEvent_, cycles_ + cycles);
}

void Core::stopEngine()
{
    stopAsked_ = true;
    uc_emu_stop(uc_);
}

void Core::restoreInterruptMask()
{
    if (!intsMaskedByGo_)
        return;
    restoreInterrupts(intsPrevious_);
    intsMaskedByGo_ = false;
}

StopReason Core::settle(uc_err err)
{
    if (stopPc_) {
        syncStopPc(*stopPc_);
        stopPc_.reset();
    }
    // A fetch from a device window: the core goes on from the memory its device offers.
    const bool fetchFault = err == UC_ERR_FETCH_PROT || err == UC_ERR_FETCH_UNMAPPED;
    if (hookStop_ == StopReason::None && fetchFault && fetchFromWindow(static_cast<uint32_t>(startAddress() & ~1ull))) {
        fetchRetried_ = true;
        return StopReason::None;
    }
    if (hookStop_ == StopReason::None) {
        if (auto r = afterEmulation())
            return *r;
    }
    if (hookStop_ == StopReason::None && err != UC_ERR_OK && !onFault(err))
        return hookStop_ != StopReason::None ? hookStop_ : StopReason::Fault;
    return hookStop_;
}

void Core::syncStopPc(uint32_t addr)
{
    const uint32_t pc = addr | static_cast<uint32_t>(startAddress() & 1);
    uc_reg_write(uc_, UC_ARM_REG_PC, &pc);
}

void Core::invalidateAll()
{
    invalidate(0, 0xFFFFFFFF);
}

// One instruction: the boundary hook stops before the second one. (The
// engine's own instruction count lingers into later runs.) An exception due
// before it is entered instead: the step ends on its handler's first
// instruction, as a debug step does on the hardware.
StopReason Core::stepOne()
{
    const uint64_t pc = startAddress();
    if (auto why = runService())
        return *why;
    if (startAddress() != pc)
        return StopReason::Step;
    StopReason why = StopReason::None;
    // A fetch from a device window maps its memory first; then the step runs.
    for (bool again = true; again;) {
        hookStop_ = StopReason::None;
        watchHit_ = false;
        suppressTriggers_ = true;
        stepping_ = true;
        instLimit_ = 1;
        instRun_ = 0;
        updateBoundaryHook();
        uc_err err = emulate();
        instLimit_ = 0;
        updateBoundaryHook();
        stepping_ = false;
        suppressTriggers_ = false;
        if (hookStop_ == StopReason::InstLimit)
            hookStop_ = StopReason::None;
        fetchRetried_ = false;
        why = settle(err);
        again = fetchRetried_;
    }
    ++cycles_;
    return why == StopReason::None ? StopReason::Step : why;
}

bool Core::triggerCovers(uint32_t addr) const
{
    return std::any_of(fetchHooks_.begin(), fetchHooks_.end(), [&](const InstalledFetch& f) {
        return addr >= f.t.lo && addr <= f.t.hi && (!f.t.match || f.t.match(addr));
    });
}

void Core::go(const RunOptions& options)
{
    std::unique_lock lk(mu_);
    park(lk);
    if (!running_ && !heldInReset_) {
        watchHit_ = false;
        if (options.interruptsDisabled) {
            intsPrevious_ = maskInterrupts();
            intsMaskedByGo_ = true;
        }
        StopReason first = StopReason::None;
        uint32_t pc = static_cast<uint32_t>(startAddress() & ~1ull);
        if (options.stepOffBreakpoint && triggerCovers(pc)) {
            // A watchpoint the stepped instruction hit stays pending for the run.
            first = stepOne();
            if (first == StopReason::Step)
                first = StopReason::None;
        }
        instLimit_ = first == StopReason::None ? options.maxInsts : 0;
        instRun_ = 0;
        updateBoundaryHook();
        serviceDue_ = true;
        if (first != StopReason::None) {
            lastStop_ = first;
            restoreInterruptMask();
        } else {
            running_ = true;
            lastStop_ = StopReason::None;
        }
    }
    unpark();
}

bool Core::halt()
{
    std::unique_lock lk(mu_);
    if (haltRefused_ && running_)
        return false;
    park(lk);
    if (running_) {
        running_ = false;
        lastStop_ = StopReason::DebugRequest;
        restoreInterruptMask();
    }
    asleep_ = false;  // a debug halt ends a wait for interrupt
    unpark();
    return !heldInReset_;
}

bool Core::isHalted()
{
    std::lock_guard lk(mu_);
    return !running_ && !heldInReset_;
}

StopReason Core::lastStop()
{
    std::lock_guard lk(mu_);
    return lastStop_;
}

bool Core::step()
{
    return parked([&] {
        if (running_ || heldInReset_)
            return false;
        lastStop_ = stepOne();
        asleep_ = false;
        return true;
    });
}

void Core::reset(bool haltAfter)
{
    parked([&] {
        doReset();
        intsMaskedByGo_ = false;
        asleep_ = false;
        serviceDue_ = true;
        const bool caught = !haltAfter && haltsAfterReset();
        running_ = !haltAfter && !heldInReset_ && !caught;
        lastStop_ = caught ? StopReason::VectorCatch : StopReason::Reset;
        return 0;
    });
}

void Core::holdInReset(bool held)
{
    parked([&] {
        if (held) {
            running_ = false;
            asleep_ = false;
            doReset();
        } else if (heldInReset_) {
            // Released from reset: the core boots, unless a reset vector catch holds it.
            running_ = !haltsAfterReset();
            lastStop_ = running_ ? StopReason::None : StopReason::VectorCatch;
            serviceDue_ = true;
        }
        heldInReset_ = held;
        return 0;
    });
}

bool Core::inReset()
{
    std::lock_guard lk(mu_);
    return heldInReset_;
}

void Core::setHaltRefused(bool refuse)
{
    std::lock_guard lk(mu_);
    haltRefused_ = refuse;
}

bool Core::readMemory(uint32_t addr, uint8_t* out, uint32_t n)
{
    return parked([&] {
        for (const auto& r : regions_) {
            if (addr >= r.base && n <= r.size && addr - r.base <= r.size - n) {
                std::memcpy(out, r.host + (addr - r.base), n);
                return true;
            }
        }
        return uc_mem_read(uc_, addr, out, n) == UC_ERR_OK;
    });
}

bool Core::writeMemory(uint32_t addr, const uint8_t* in, uint32_t n)
{
    return parked([&] {
        for (const auto& r : regions_) {
            if (addr >= r.base && n <= r.size && addr - r.base <= r.size - n) {
                std::memcpy(r.host + (addr - r.base), in, n);
                uc_ctl_remove_cache(uc_, addr, static_cast<uint64_t>(addr) + n);
                return true;
            }
        }
        return uc_mem_write(uc_, addr, in, n) == UC_ERR_OK;
    });
}

bool Core::readReg(int index, uint32_t& value)
{
    return parked([&] { return doReadReg(index, value); });
}

bool Core::writeReg(int index, uint32_t value)
{
    return parked([&] { return doWriteReg(index, value); });
}

void Core::setFetchTriggers(const std::string& source, std::vector<FetchTrigger> triggers)
{
    parked([&] {
        auto it = std::find_if(fetchSources_.begin(), fetchSources_.end(), [&](auto& s) { return s.first == source; });
        if (it == fetchSources_.end())
            fetchSources_.emplace_back(source, std::move(triggers));
        else
            it->second = std::move(triggers);
        rebuildHooks();
        return 0;
    });
}

void Core::setDataTriggers(const std::string& source, std::vector<DataTrigger> triggers)
{
    parked([&] {
        auto it = std::find_if(dataSources_.begin(), dataSources_.end(), [&](auto& s) { return s.first == source; });
        if (it == dataSources_.end())
            dataSources_.emplace_back(source, std::move(triggers));
        else
            it->second = std::move(triggers);
        rebuildHooks();
        return 0;
    });
}

void Core::invalidate(uint32_t lo, uint32_t hi)
{
    auto clip = [&](uint64_t first, uint64_t end) {
        const uint64_t a = std::max<uint64_t>(lo, first), b = std::min<uint64_t>(uint64_t{hi} + 1, end);
        if (a < b)
            uc_ctl_remove_cache(uc_, a, b);
    };
    for (const auto& r : regions_)
        clip(r.base, uint64_t{r.base} + r.size);
    for (const auto& w : windows_)
        if (w.memory)
            clip(w.first, uint64_t{w.last} + 1);
}

void Core::updateBoundaryHook()
{
    const bool needed = instLimit_ != 0 || !dataHooks_.empty();
    if (needed == (boundaryHook_ != 0))
        return;
    if (needed) {
        uc_hook_add(uc_, &boundaryHook_, UC_HOOK_CODE, reinterpret_cast<void*>(&Core::boundaryHook), this, 1, 0);
    } else {
        uc_hook_del(uc_, boundaryHook_);
        boundaryHook_ = 0;
    }
    invalidateAll();
}

void Core::rebuildHooks()
{
    // Translated blocks carry their hook calls, so every range whose hooks change is retranslated.
    for (auto& f : fetchHooks_) {
        uc_hook_del(uc_, f.h);
        invalidate(f.t.lo, f.t.hi);
    }
    for (auto& d : dataHooks_)
        uc_hook_del(uc_, d.h);
    fetchHooks_.clear();
    dataHooks_.clear();
    size_t nf = 0, nd = 0;
    for (auto& s : fetchSources_)
        nf += s.second.size();
    for (auto& s : dataSources_)
        nd += s.second.size();
    fetchHooks_.reserve(nf);  // hooks keep pointers into these vectors
    dataHooks_.reserve(nd);
    for (auto& s : fetchSources_) {
        for (auto& t : s.second) {
            auto& f = fetchHooks_.emplace_back(InstalledFetch{t, 0, this});
            uc_hook_add(uc_, &f.h, UC_HOOK_CODE, reinterpret_cast<void*>(&Core::fetchHook), &f, t.lo, t.hi);
            invalidate(t.lo, t.hi);
        }
    }
    for (auto& s : dataSources_) {
        for (auto& t : s.second) {
            auto& d = dataHooks_.emplace_back(InstalledData{t, 0, this});
            uc_hook_add(uc_, &d.h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Core::dataHook), &d,
                        t.lo, t.hi);
        }
    }
    updateBoundaryHook();
}

void Core::haltFromHook(StopReason why)
{
    hookStop_ = why;
    stopEngine();
}

void Core::fetchHook(uc_engine*, uint64_t addr, uint32_t, void* user)
{
    auto* f = static_cast<InstalledFetch*>(user);
    auto* self = f->owner;
    if (self->suppressTriggers_)
        return;
    if (f->t.match && !f->t.match(static_cast<uint32_t>(addr)))
        return;
    self->stopPc_ = static_cast<uint32_t>(addr);
    self->haltFromHook(StopReason::Breakpoint);
}

// A watchpoint is taken once the access has completed: stopping the engine
// inside the access would leave the instruction half done (a load without
// its result) and the PC where its translated block began. So a hit only
// marks the watchpoint; the boundary hook halts the core before the next
// instruction (or a later one, for cores that let more complete first).
void Core::dataHook(uc_engine*, uc_mem_type type, uint64_t addr, int size, int64_t value, void* user)
{
    auto* d = static_cast<InstalledData*>(user);
    auto* self = d->owner;
    const bool write = type == UC_MEM_WRITE;
    const auto a = static_cast<uint32_t>(addr);
    const uint32_t v = write ? static_cast<uint32_t>(value) : self->peek(a, std::min(size, 4));
    // The match runs on every access: EmbeddedICE units latch state in it.
    const bool hit = !d->t.match || d->t.match(a, v, size, write);
    if (hit && !self->watchHit_) {
        self->watchHit_ = true;
        self->watchSlack_ = self->instructionsAfterWatchpoint();
    }
}

// Before every instruction: the previous one has completed.
void Core::boundaryHook(uc_engine*, uint64_t addr, uint32_t, void* user)
{
    auto* self = static_cast<Core*>(user);
    const bool watchStops = self->watchHit_ && self->watchSlack_ == 0;
    const bool limitStops = self->instLimit_ != 0 && self->instRun_ >= self->instLimit_;
    if (watchStops || limitStops) {
        if (watchStops)
            self->watchHit_ = false;
        self->stopPc_ = static_cast<uint32_t>(addr);
        self->haltFromHook(watchStops ? StopReason::Watchpoint : StopReason::InstLimit);
        return;
    }
    if (self->watchHit_)
        --self->watchSlack_;  // this instruction completes as well
    ++self->instRun_;
}

// Before every translated block: the block's cycles are counted as it
// starts; due work or a parker stops the engine before the block runs.
void Core::blockHook(uc_engine*, uint64_t addr, uint32_t size, void* user)
{
    auto* self = static_cast<Core*>(user);
    if (self->stepping_)
        return;
    if (self->cycles_ >= self->nextEvent_ || (self->maskWatched_ && self->interruptDue()))
        self->serviceDue_ = true;
    if (const Window* w = self->mapped_; w && (addr < w->first || addr > w->last))
        self->serviceDue_ = true;  // code outside a mapped window: the window goes back to its device first
    if (self->serviceDue_ || self->parkWanted_.load(std::memory_order_relaxed)) {
        self->stopPc_ = static_cast<uint32_t>(addr);  // the block has not run
        self->stopEngine();
        return;
    }
    self->cycles_ += std::max<uint32_t>(1, size / 2);
}

void Core::intrHook(uc_engine*, uint32_t intno, void* user)
{
    auto* self = static_cast<Core*>(user);
    if (!self->onInterrupt(intno) && self->hookStop_ == StopReason::None)
        self->haltFromHook(StopReason::Fault);
}

}  // namespace ventrix::sim
