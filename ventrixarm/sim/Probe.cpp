/*
 * Implements a simulated probe on top of a Target: presence and supply, interface and speed,
 * reset, a RAM-loop CPU check, breakpoint and watchpoint bookkeeping, a per-probe file store,
 * indicators and text commands. Most public methods lock the recursive mutex mu_, so a session can
 * also hold mutex() across several calls. Breakpoints live in bps_ and watchpoints in wps_; adding
 * or removing one ends in applyBreakpoints, which rebuilds the target's triggers from both lists.
 * On ARM7/9/11, SetBP breakpoints also program EmbeddedICE units, and removeBreakpoints and
 * writeIce keep those units and bps_ in step.
 */
#include "Probe.h"

#include "core/WatchMatch.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace ventrix::sim {
namespace {

// These cores have EmbeddedICE units in this model; the checks below use it for ICE programming,
// adaptive clocking and ARM-state code.
bool isArm(CoreKind k)
{
    return k == CoreKind::Arm7 || k == CoreKind::Arm9 || k == CoreKind::Arm11;
}
// Cortex-M cores get the Code-region limit in hwBreakpointReaches.
bool isCortexM(CoreKind k)
{
    return k == CoreKind::CortexM0 || k == CoreKind::CortexM3;
}

// EmbeddedICE unit registers: unit u's block starts here, its control value at + 4.
constexpr int kIceUnit0 = 8, kIceUnitRegs = 8, kIceControl = 4;

// Goes through unsigned char so bytes above 0x7F never reach tolower as negative values.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Cuts spaces, tabs and line ends from both ends, e.g. "  go \r\n" becomes "go"; an all-blank
// string gives an empty one.
std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

}  // namespace

// The target opens from the board file with stateRoot/<serial> as its state directory; on failure
// openTarget fills error and no probe is returned. The supply voltage starts from the target's
// value instead of the 3300 mV default.
std::unique_ptr<Probe> Probe::create(const ProbeConfig& config, const std::filesystem::path& stateRoot,
                                     std::string& error)
{
    std::unique_ptr<Probe> p(new Probe());
    p->config_ = config;
    p->stateDir_ = stateRoot / std::to_string(config.serial);
    p->target_ = openTarget(config.boardFile, p->stateDir_, error);
    if (!p->target_)
        return nullptr;
    p->voltageMv_ = p->target_->supplyMv();
    return p;
}

// goneUntil_ is only moved forward by SimFault ProbeGone, so the probe reads as absent until that
// moment passes.
bool Probe::present()
{
    std::lock_guard lk(mu_);
    return std::chrono::steady_clock::now() >= goneUntil_;
}

// Only 0 and 1 are accepted, and 1 only when the target reports SWD; a rejected value leaves tif_
// unchanged.
bool Probe::selectInterface(int tif)
{
    std::lock_guard lk(mu_);
    if (tif != 0 && tif != 1)
        return false;
    if (tif == 1 && !target_->swd())
        return false;
    tif_ = tif;
    return true;
}

bool Probe::supportsAdaptive() const
{
    return isArm(target_->coreKind());
}  // RTCK on ARM7/9/11 boards

// 0xFFFF asks for adaptive clocking and is kept only if supported, otherwise the old speed stays.
// Zero or anything above kMaxSpeedKHz becomes kMaxSpeedKHz, e.g. 20000 gives 12000, so the 16-bit
// cast keeps the value.
void Probe::setSpeed(uint32_t khz)
{
    std::lock_guard lk(mu_);
    if (khz == 0xFFFF) {
        if (supportsAdaptive())
            speedKHz_ = 0xFFFF;
        return;
    }
    if (khz == 0 || khz > kMaxSpeedKHz)
        khz = kMaxSpeedKHz;
    speedKHz_ = static_cast<uint16_t>(khz);
}

// Type 3 only halts. Otherwise peripherals reset first when pullsReset is set. With a positive
// delay the core is released running, the thread sleeps delayMs times timeScale_ (100 ms at scale
// 0.5 sleeps 50 ms), and then halts if haltAfter.
bool Probe::reset(int type, int delayMs, bool pullsReset, bool haltAfter)
{
    Target& t = *target_;
    if (type == 3)
        return t.halt();  // halt only, no reset
    if (pullsReset)
        t.resetPeripherals();
    if (delayMs > 0) {
        t.reset(false);  // the core runs while the reset delay passes
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delayMs * timeScale_));
        return !haltAfter || t.halt();
    }
    t.reset(haltAfter);
    return true;
}

// Asserting resets the peripherals before holding the core; releasing only lifts the hold.
// Session::coreReachable reads resetAsserted_ to refuse core access meanwhile.
void Probe::setResetLine(bool asserted)
{
    std::lock_guard lk(mu_);
    resetAsserted_ = asserted;
    if (asserted)
        target_->resetPeripherals();
    target_->holdInReset(asserted);
}

// Runs a two-instruction countdown loop in target RAM. The clock of a
// simulated core is the board's, so the loop proves the RAM and the core work.
int Probe::measureCpuSpeed(uint32_t ramAddr)
{
    std::lock_guard lk(mu_);
    Target& t = *target_;
    CoreKind k = t.coreKind();
    // ColdFire gets no loop and reports 0, distinct from the -1 of a failed check.
    if (k == CoreKind::ColdFire)
        return 0;
    bool big = t.bigEndian();
    std::vector<uint8_t> code;
    // Each instruction is emitted in the target's byte order, most significant byte first on a
    // big-endian target.
    auto put32 = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            code.push_back(static_cast<uint8_t>(w >> (big ? 8 * (3 - i) : 8 * i)));
    };
    auto put16 = [&](uint16_t h) {
        for (int i = 0; i < 2; ++i)
            code.push_back(static_cast<uint8_t>(h >> (big ? 8 * (1 - i) : 8 * i)));
    };
    // Non-ARM cores run the Thumb encoding. endOffset is the offset of the third instruction, the
    // branch-to-self a finished loop parks on: 2 × 2 bytes in Thumb, 2 × 4 in ARM.
    bool thumb = !isArm(k);
    uint32_t endOffset;
    if (thumb) {
        put16(0x3801);
        put16(0xD1FD);
        put16(0xE7FE);  // subs r0,#1 / bne / b .
        endOffset = 4;
    } else {
        put32(0xE2500001);
        put32(0x1AFFFFFD);
        put32(0xEAFFFFFE);  // subs r0,r0,#1 / bne / b .
        endOffset = 8;
    }
    // Nothing is touched unless the core is halted; a refused halt returns -1 with RAM and
    // registers unchanged.
    if (!t.isHalted() && !t.halt())
        return -1;
    std::vector<uint8_t> saved(code.size());
    if (!t.read(ramAddr, saved.data(), static_cast<uint32_t>(saved.size())))
        return -1;
    // In the target's register numbering, PC and status are 15 and 16 for Thumb cores and 9 and 8
    // for ARM cores.
    const int pcIndex = thumb ? 15 : 9, psrIndex = thumb ? 16 : 8;
    uint32_t r0 = 0, pc = 0, psr = 0;
    t.readReg(0, r0);
    t.readReg(pcIndex, pc);
    t.readReg(psrIndex, psr);
    int result = -1;
    std::vector<uint8_t> check(code.size());
    // The loop runs only if the code reads back unchanged, which shows the RAM at ramAddr holds
    // it.
    if (t.write(ramAddr, code.data(), static_cast<uint32_t>(code.size()))
        && t.read(ramAddr, check.data(), static_cast<uint32_t>(check.size())) && check == code) {
        constexpr uint32_t kLoops = 10000;
        // 10000 passes execute 20000 instructions (subs and bne each time), so maxInsts of 20008
        // leaves room to reach the branch-to-self.
        t.writeReg(0, kLoops);
        if (!thumb)
            t.writeReg(8, (psr & ~0x3Fu) | 0xD3);
        t.writeReg(pcIndex, ramAddr);
        t.go({.maxInsts = 2 * kLoops + 8, .interruptsDisabled = true});
        // Waits at most 2000 × 0.5 ms, one second of wall time, for the core to stop; the halt
        // below stops it if it still runs.
        for (int i = 0; i < 2000 && !t.isHalted(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        uint32_t endPc = 0, left = 1;
        t.halt();
        t.readReg(pcIndex, endPc);
        t.readReg(0, left);
        // Success needs the PC, with bit 0 cleared, on the branch-to-self and R0 counted down to
        // 0; left starts at 1 so it can't pass by default. The result is then the target's clock
        // in Hz.
        if ((endPc & ~1u) == ramAddr + endOffset && left == 0)
            result = static_cast<int>(t.cpuClockHz());
    }
    // RAM and the three saved registers are restored on every path past the save, whether or not
    // the loop succeeded.
    t.write(ramAddr, saved.data(), static_cast<uint32_t>(saved.size()));
    t.writeReg(psrIndex, psr);
    t.writeReg(pcIndex, pc);
    t.writeReg(0, r0);
    return result;
}

// Hardware breakpoint units per core; freeBreakpointUnit searches units below this count, and a
// kind not listed gets none.
int Probe::hwBreakpointLimit() const
{
    switch (target_->coreKind()) {
    case CoreKind::Arm7:
    case CoreKind::Arm9: return 2;
    case CoreKind::Arm11: return 6;
    case CoreKind::CortexM0: return 4;
    case CoreKind::CortexM3: return 6;
    case CoreKind::ColdFire: return 4;
    }
    return 0;
}

// Caps the watchpoints setWp accepts in total across all owners; kinds not listed get 2.
int Probe::watchpointLimit() const
{
    switch (target_->coreKind()) {
    case CoreKind::Arm7:
    case CoreKind::Arm9: return 2;
    case CoreKind::CortexM0: return 2;
    case CoreKind::CortexM3: return 4;
    default: return 2;
    }
}

// Returns the lowest unit no bps_ entry holds; software breakpoints carry unit -1 and hold none.
// E.g. units 0 and 2 taken on a 4-unit core gives 1.
int Probe::freeBreakpointUnit() const
{
    for (int unit = 0; unit < hwBreakpointLimit(); ++unit)
        if (std::none_of(bps_.begin(), bps_.end(), [&](const Bp& b) { return b.unit == unit; }))
            return unit;
    return -1;
}

// The flash patch and breakpoint unit of ARMv7-M and the breakpoint unit of
// ARMv6-M compare addresses of the Code region only (0x00000000-0x1FFFFFFF).
bool Probe::hwBreakpointReaches(uint32_t addr) const
{
    // Other cores have no such limit.
    return !isCortexM(target_->coreKind()) || addr < 0x20000000u;
}

// Only addresses inside a target RAM region qualify; comparing addr - base with size avoids
// computing base + size, which could wrap at the top of memory.
bool Probe::softBreakpointPossible(uint32_t addr)
{
    for (const auto& r : target_->ramRegions())
        if (addr >= r.base && addr - r.base < r.size)
            return true;
    return false;
}

// Replaces the target's whole "bp" and "wp" trigger sets with ones built from bps_ and wps_, so it
// runs after each change to either list.
void Probe::applyBreakpoints()
{
    std::vector<FetchTrigger> fetch;
    const bool iceUnits = isArm(target_->coreKind());
    // On ARM cores, SetBP entries (handle 0) get no fetch trigger because setBp programmed an ICE
    // unit; every other breakpoint triggers on its address with bit 0 cleared.
    for (const auto& b : bps_)
        if (b.handle != 0 || !iceUnits)
            fetch.push_back({b.addr & ~1u, b.addr & ~1u, {}});  // ICE units match themselves
    target_->setFetchTriggers("bp", std::move(fetch));
    std::vector<DataTrigger> data;
    for (const auto& w : wps_) {
        Comparator c{w.addr, w.addrMask, w.data, w.dataMask, w.acc, w.accMask};
        // The lambda holds its own copy of the Comparator, so it stays valid after wps_ changes.
        data.push_back({c.lo(), c.hi(), [c](uint32_t a, uint32_t v, int size, bool write) {
                            return c.matches(a, v, accessBits(write, size, true, true));
                        }});
    }
    target_->setDataTriggers("wp", std::move(data));
}

template <class Pred>
void Probe::removeBreakpoints(Pred which)
{
    const bool iceUnits = isArm(target_->coreKind());
    // ICE units are switched off before the erase, while entries still record their unit; unit u's
    // control register is 8 + 8u + 4, e.g. unit 1 gives 20.
    for (const auto& b : bps_)
        if (iceUnits && b.handle == 0 && which(b))
            target_->writeIce(kIceUnit0 + b.unit * kIceUnitRegs + kIceControl, 0);
    std::erase_if(bps_, which);
    applyBreakpoints();
}

// Only units 0 and 1, and on Cortex-M only Code-region addresses, are accepted. An earlier SetBP
// entry on the unit is replaced, but a SetBPEx breakpoint on it makes the call fail. The address
// is recorded with bit 0 intact.
int Probe::setBp(unsigned index, uint32_t addr, int owner)
{
    std::lock_guard lk(mu_);
    if (index > 1 || !hwBreakpointReaches(addr))
        return -1;
    const int unit = static_cast<int>(index);
    if (std::any_of(bps_.begin(), bps_.end(), [&](const Bp& b) { return b.unit == unit && b.handle != 0; }))
        return -1;  // a breakpoint set with SetBPEx holds the unit
    std::erase_if(bps_, [&](const Bp& b) { return b.unit == unit; });
    if (isArm(target_->coreKind())) {  // EmbeddedICE unit `index` as an instruction breakpoint
        Target& t = *target_;
        // First register of the unit's block: unit 0 gives 8, unit 1 gives 16.
        const int b = kIceUnit0 + unit * kIceUnitRegs;
        if (!(t.writeIce(b, addr & ~1u) && t.writeIce(b + 1, 1) && t.writeIce(b + 3, 0xFFFFFFFF)
              && t.writeIce(b + 5, 0xF7) && t.writeIce(b + kIceControl, 0x100)))
            return -1;
    }
    // Handle 0 marks a SetBP breakpoint, which findBp and clrBpEx by handle never match.
    bps_.push_back({0, addr, 0, unit, owner});
    applyBreakpoints();
    return 0;
}

// Bits 4–7 of mode choose: 0x10 forces hardware, 0x20 forces software even without softAllowed,
// anything else prefers a free unit and uses software only when allowed. Returns 0 when the chosen
// kind is impossible, otherwise a handle from the counter shared with watchpoints. E.g. mode 0, a
// RAM address, all units busy, softAllowed: a software breakpoint with unit -1.
int Probe::setBpEx(uint32_t addr, uint32_t mode, bool softAllowed, int owner)
{
    std::lock_guard lk(mu_);
    const uint32_t imp = mode & 0xF0;
    const int unit = hwBreakpointReaches(addr) ? freeBreakpointUnit() : -1;
    bool hw;
    if (imp == 0x10)
        hw = true;
    else if (imp == 0x20)
        hw = false;
    else
        hw = unit >= 0 || !softAllowed;
    if (hw ? unit < 0 : !softBreakpointPossible(addr))
        return 0;
    int handle = nextHandle_++;
    bps_.push_back({handle, addr, mode, hw ? unit : -1, owner});
    applyBreakpoints();
    return handle;
}

// Handle -1 clears the owner's breakpoints, or everyone's when owner is negative, SetBP ones
// included. Other handles must name an existing SetBPEx breakpoint or 1 is returned; that
// breakpoint is removed whichever owner set it.
int Probe::clrBpEx(int handle, int owner)
{
    std::lock_guard lk(mu_);
    if (handle == -1) {
        removeBreakpoints([&](const Bp& b) { return owner < 0 || b.owner == owner; });
        return 0;
    }
    if (handle <= 0 || std::none_of(bps_.begin(), bps_.end(), [&](const Bp& b) { return b.handle == handle; }))
        return 1;
    removeBreakpoints([&](const Bp& b) { return b.handle == handle; });
    return 0;
}

// Bit 0 is ignored on both sides, so an odd Thumb address and its even form find the same SetBPEx
// handle; 0 means none.
int Probe::findBp(uint32_t addr)
{
    std::lock_guard lk(mu_);
    for (const auto& b : bps_)
        if (b.handle != 0 && (b.addr & ~1u) == (addr & ~1u))
            return b.handle;
    return 0;
}

// Only after the target accepts the write, and on ARM for a register of unit 0 or 1 (indexes
// 8–23), is that unit's SetBP entry dropped; SetBPEx entries on the unit stay.
bool Probe::writeIce(int index, uint32_t value)
{
    std::lock_guard lk(mu_);
    if (!target_->writeIce(index, value))
        return false;
    if (isArm(target_->coreKind()) && index >= kIceUnit0 && index < kIceUnit0 + 2 * kIceUnitRegs) {
        const int unit = (index - kIceUnit0) / kIceUnitRegs;
        std::erase_if(bps_, [&](const Bp& b) { return b.handle == 0 && b.unit == unit; });
    }
    return true;
}

// Returns 0 when all owners together already hold the core's limit.
int Probe::setWp(uint32_t addr, uint32_t addrMask, uint32_t data, uint32_t dataMask, uint8_t acc, uint8_t accMask,
                 int owner)
{
    std::lock_guard lk(mu_);
    if (static_cast<int>(wps_.size()) >= watchpointLimit())
        return 0;
    int handle = nextHandle_++;
    wps_.push_back({handle, addr, addrMask, data, dataMask, acc, accMask, owner});
    applyBreakpoints();
    return handle;
}

// Handle -1 removes the owner's watchpoints, or all when owner is negative, and returns 0 even if
// none existed; a specific handle returns 1 when absent and is not checked against owner.
int Probe::clrWp(int handle, int owner)
{
    std::lock_guard lk(mu_);
    size_t before = wps_.size();
    std::erase_if(wps_,
                  [&](const Wp& w) { return handle == -1 ? (owner < 0 || w.owner == owner) : w.handle == handle; });
    if (wps_.size() == before && handle != -1)
        return 1;
    applyBreakpoints();
    return 0;
}

// Counts only this owner's watchpoints, while setWp's limit counts everyone's.
int Probe::numWps(int owner)
{
    std::lock_guard lk(mu_);
    return static_cast<int>(std::count_if(wps_.begin(), wps_.end(), [&](const Wp& w) { return w.owner == owner; }));
}

// removeBreakpoints ends in applyBreakpoints, which also drops the triggers of the watchpoints
// erased just before.
void Probe::releaseOwner(int owner)
{
    std::lock_guard lk(mu_);
    std::erase_if(wps_, [&](const Wp& w) { return w.owner == owner; });
    removeBreakpoints([&](const Bp& b) { return b.owner == owner; });
}

// Allows 1 to 64 letters, digits, '.', '_' or '-', but not "." or ".."; no '/' is accepted.
bool Probe::validFileName(const std::string& name) const
{
    if (name.empty() || name.size() > 64 || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

// Opens for update and creates the file only when that fails, so bytes outside the written range
// stay. A file shorter than offset is extended first, e.g. 4 bytes at offset 10 into a 6-byte file
// leave bytes 6–9 zero-filled. Returns n or -1.
int Probe::fileWrite(const std::string& name, uint32_t offset, const uint8_t* data, uint32_t n)
{
    std::lock_guard lk(mu_);
    if (!validFileName(name))
        return -1;
    auto dir = stateDir_ / "files";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto path = dir / name;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!f)
        f.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!f)
        return -1;
    f.close();
    if (std::filesystem::file_size(path, ec) < offset)
        std::filesystem::resize_file(path, offset, ec);
    f.open(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(data), n);
    f.flush();
    return f ? static_cast<int>(n) : -1;
}

// Returns the bytes actually read: fewer than n near the end of the file and 0 past it; -1 only
// for a bad name or a file that won't open.
int Probe::fileRead(const std::string& name, uint32_t offset, uint8_t* data, uint32_t n)
{
    std::lock_guard lk(mu_);
    if (!validFileName(name))
        return -1;
    std::ifstream f(stateDir_ / "files" / name, std::ios::binary);
    if (!f)
        return -1;
    f.seekg(offset);
    f.read(reinterpret_cast<char*>(data), n);
    return static_cast<int>(f.gcount());
}

// 0 when a file was removed; 1 when none existed or removal failed.
int Probe::fileDelete(const std::string& name)
{
    std::lock_guard lk(mu_);
    if (!validFileName(name))
        return -1;
    std::error_code ec;
    return std::filesystem::remove(stateDir_ / "files" / name, ec) ? 0 : 1;
}

int Probe::fileSize(const std::string& name)
{
    std::lock_guard lk(mu_);
    if (!validFileName(name))
        return -1;
    std::error_code ec;
    auto size = std::filesystem::file_size(stateDir_ / "files" / name, ec);
    return ec ? -1 : static_cast<int>(size);
}

// Builds the text SimIndicator reports: override 0 gives "auto", nonzero on and off times give
// "blink on off", else "on" if state or on is nonzero. E.g. override 1, state 0, on 100, off 0
// gives "on".
void Probe::setIndicator(uint16_t index, uint16_t override_, uint16_t state, uint16_t on, uint16_t off)
{
    std::lock_guard lk(mu_);
    std::ostringstream s;
    if (!override_)
        s << "auto";
    else if (on && off)
        s << "blink " << on << ' ' << off;
    else
        s << (state || on ? "on" : "off");
    indicators_[index] = s.str();
}

// Commands of the tools (stored, acknowledged) and of the simulation.
int Probe::execCommand(const std::string& command, std::string& reply)
{
    std::lock_guard lk(mu_);
    // The name runs to the first space, '=' or tab and is lowercased; the trimmed rest, minus a
    // leading '=', is the value, so "SimVoltage = 3300" and "simvoltage 3300" parse alike.
    std::string text = trim(command);
    size_t split = text.find_first_of(" =\t");
    std::string name = lower(text.substr(0, split));
    std::string value = split == std::string::npos ? "" : trim(text.substr(split));
    if (!value.empty() && value[0] == '=')
        value = trim(value.substr(1));
    // Base 0 accepts 0x and octal prefixes; the whole value must parse, so "12mV" fails.
    auto toNumber = [&](long long& out) {
        try {
            size_t used = 0;
            out = std::stoll(value, &used, 0);
            return used == value.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    // Tool settings are stored verbatim under their lowercase name for SimSetting, a repeat
    // overwrites, and the reply is empty.
    static const char* const kStored[] = {
        "setallowfailonopen", "setcheckmodeafterread", "setallowremoteread", "setallowremotewrite", "device",
        "cpuclockfreq",       "setreadclocks",         "setwriteclocks",     "setallowsimulation",  "enableflashdl",
        "disableflashdl",     "enableflashbps",        "disableflashbps"};
    for (const char* s : kStored) {
        if (name == s) {
            settings_[name] = value;
            reply.clear();
            return 0;
        }
    }
    // Clears every session's watchpoints and breakpoints, switching off SetBP ICE units too.
    if (name == "clrallbps") {
        wps_.clear();
        removeBreakpoints([](const Bp&) { return true; });
        reply.clear();
        return 0;
    }
    long long n = 0;
    // An empty value reads the supply back; 0 to 65535 sets it, and below kMinVoltageMv the target
    // counts as unpowered.
    if (name == "simvoltage") {
        if (value.empty()) {
            reply = std::to_string(voltageMv_.load());
            return 0;
        }
        if (!toNumber(n) || n < 0 || n > 0xFFFF) {
            reply = "Voltage must be 0 to 65535 mV";
            return -1;
        }
        voltageMv_ = static_cast<uint32_t>(n);
        reply.clear();
        return 0;
    }
    if (name == "simtimescale") {
        try {
            double f = std::stod(value);
            if (f <= 0)
                throw std::invalid_argument("scale");
            timeScale_ = f;
            reply.clear();
            return 0;
        } catch (const std::exception&) {
            reply = "Time scale must be a positive number";
            return -1;
        }
    }
    if (name == "simindicator") {
        if (!toNumber(n)) {
            reply = "Indicator number expected";
            return -1;
        }
        auto it = indicators_.find(static_cast<uint16_t>(n));
        reply = it == indicators_.end() ? "auto" : it->second;
        return 0;
    }
    // Looked up lowercased like the stored names; an unknown setting gives an empty reply with
    // result 0.
    if (name == "simsetting") {
        auto it = settings_.find(lower(value));
        reply = it == settings_.end() ? "" : it->second;
        return 0;
    }
    // NoHalt [n] makes the target refuse halts (default on), ProbeGone [ms] makes present() false
    // for that long (default 1000), RamSize passes a region and byte count to fitRegion, whose
    // nonempty reply is an error, and None undoes NoHalt and ProbeGone. Other kinds go to the
    // target with the full value.
    if (name == "simfault") {
        std::istringstream in(value);
        std::string kind;
        in >> kind;
        kind = lower(kind);
        if (kind == "nohalt") {
            int on = 1;
            in >> on;
            target_->setHaltRefused(on != 0);
        } else if (kind == "probegone") {
            int ms = 1000;
            in >> ms;
            goneUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        } else if (kind == "ramsize") {
            std::string region;
            std::string bytes;
            in >> region >> bytes;
            uint32_t size = 0;
            try {
                size = static_cast<uint32_t>(std::stoul(bytes, nullptr, 0));
            } catch (const std::exception&) {
                reply = "Usage: SimFault RamSize <region> <bytes>";
                return -1;
            }
            reply = target_->fitRegion(region, size);
            if (!reply.empty())
                return -1;
        } else if (kind == "none") {
            target_->setHaltRefused(false);
            goneUntil_ = {};
        } else {
            int result = target_->execCommand(name, value, reply);
            if (result != Target::kUnknownCommand)
                return result;
            reply = "Unknown fault \"" + kind + "\"";
            return -1;
        }
        reply.clear();
        return 0;
    }
    // Only when the target also answers kUnknownCommand is the command rejected, quoting its full
    // text.
    if (int result = target_->execCommand(name, value, reply); result != Target::kUnknownCommand)
        return result;
    reply = "Unknown command \"" + text + "\"";
    return -1;
}

}  // namespace ventrix::sim
