/*
 * Builds a probe function table for tests in which every entry first returns zero, an empty string
 * or nothing, and the entries tests use are replaced by lambdas acting on one process-wide
 * FakeTarget. The target holds registers, sparse byte memory, breakpoint and watchpoint maps that
 * share one resource count, and a calls log of names with hex arguments that tests query with
 * called. Register 9 acts as the PC. Target and table are function-local statics, so state
 * persists across uses until FakeTarget::reset restores the defaults.
 */
#include "FakeProbe.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Gives a stub's return value: nothing for void, "" for const char*, and a value-initialised R,
// such as 0 or null, otherwise.
template <typename R>
R zero()
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, const char*>)
        return "";
    else
        return R{};
}

// Uppercase hex without leading zeros, e.g. 255 gives "FF", so log entries read like "ReadMem 1000
// 4".
std::string number(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

// Bytes missing from the map read as 0, and any missing byte makes the result false while all n
// bytes are still written.
bool readFake(uint32_t address, uint32_t n, void* data)
{
    auto* out = static_cast<uint8_t*>(data);
    bool ok = true;
    for (uint32_t i = 0; i < n; ++i) {
        auto found = fakeTarget().memory.find(address + i);
        ok = ok && found != fakeTarget().memory.end();
        out[i] = found == fakeTarget().memory.end() ? 0 : found->second;
    }
    return ok;
}

VentrixArm makeTable()
{
    // The macro yields one generic lambda per table entry; aggregate initialisation assigns them
    // by position, so they must follow the field order.
    VentrixArm t = {
#define FAKE_STUB(ret, name, params, args) [](auto...) -> ret { return zero<ret>(); },
        VENTRIXARM_FUNCTIONS(FAKE_STUB)
#undef FAKE_STUB
    };
    t.EMU_IsConnected = [] { return 1; };
    t.OpenEx = [](VENTRIXARM_LOG*, VENTRIXARM_LOG*) -> const char* { return nullptr; };
    t.HasError = [] { return fakeTarget().hasError ? 1 : 0; };
    t.GetDeviceFamily = [] { return fakeTarget().family; };
    t.GetScanLen = [] { return fakeTarget().scanLen; };
    t.GetHWStatus = [](VENTRIXARM_HW_STATUS* s) {
        s->VTarget = fakeTarget().voltage;
        return 0;
    };
    t.GetIdData = [](VENTRIXARM_ID_DATA* id) {
        id->NumDevices = 1;
        id->ScanLen = 4;
        id->aId[0] = 0x3F0F0F0F;
        id->aScanLen[0] = 4;
        return 0;
    };
    t.GetSpeed = []() -> uint16_t { return 4000; };
    t.SetEndian = [](int big) {
        fakeTarget().bigEndian = big != 0;
        return 0;
    };
    t.IsHalted = [] { return fakeTarget().halted ? 1 : 0; };
    t.Halt = [] {
        fakeTarget().calls.push_back("Halt");
        fakeTarget().halted = true;
        return 0;
    };
    t.GoEx = [](uint32_t, uint32_t flags) {
        FakeTarget& f = fakeTarget();
        f.calls.push_back("GoEx");
        // Unless told to step over it, a breakpoint at the PC is taken at once.
        const bool breakpointTaken = !(flags & VENTRIXARM_GO_FLAG_OVERSTEP_BP) && f.breakpointAt(f.regs[9]);
        // Without stopsAtOnce or a taken breakpoint the core stays running until Halt.
        f.halted = f.stopsAtOnce || breakpointTaken;
    };
    t.Go = [] {
        fakeTarget().calls.push_back("Go");
        fakeTarget().halted = fakeTarget().stopsAtOnce;
    };
    t.StepComposite = [] {
        FakeTarget& f = fakeTarget();
        f.calls.push_back("Step");
        // A step moves the PC by 4, or to stepEntersVector when that is nonzero; halted is left as
        // it was.
        f.regs[9] = f.stepEntersVector ? f.stepEntersVector : f.regs[9] + 4;
        return 0;
    };
    t.Reset = [] {
        fakeTarget().calls.push_back("Reset");
        return 0;
    };
    // at throws for an index outside regs instead of reading past it.
    t.ReadReg = [](int i) { return fakeTarget().regs.at(static_cast<size_t>(i)); };
    t.WriteReg = [](int i, uint32_t v) {
        fakeTarget().calls.push_back("WriteReg " + std::to_string(i) + " " + number(v));
        fakeTarget().regs.at(static_cast<size_t>(i)) = v;
        return 0;
    };
    t.GetRegisterName = [](int i) -> const char* {
        // The static string is reused, so each returned pointer is valid only until the next call.
        static std::string name;
        name = i == 9 ? "PC" : "R" + std::to_string(i);
        return name.c_str();
    };
    t.ReadMem = [](uint32_t address, uint32_t n, void* data) {
        fakeTarget().calls.push_back("ReadMem " + number(address) + " " + number(n));
        return readFake(address, n, data) ? 0 : -1;
    };
    t.ReadCodeMem = [](uint32_t address, uint32_t n, void* data) {
        fakeTarget().calls.push_back("ReadCodeMem " + number(address) + " " + number(n));
        // Success returns the byte count, whereas ReadMem returns 0, matching the two checks in
        // TargetControl::readMemory.
        return readFake(address, n, data) ? static_cast<int>(n) : -1;
    };
    t.ReadMemU8 = [](uint32_t address, uint32_t n, uint8_t* data, uint8_t*) {
        // Unlike ReadCodeMem, failure here returns 0, and the status argument is ignored.
        return readFake(address, n, data) ? static_cast<int>(n) : 0;
    };
    t.ReadMemU32 = [](uint32_t address, uint32_t n, uint32_t* data, uint8_t*) {
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b[4];
            if (!readFake(address + 4 * i, 4, b))
                return static_cast<int>(i);
            // Words are assembled least significant byte first regardless of bigEndian, e.g. bytes
            // 78 56 34 12 give 0x12345678.
            data[i] = static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
        }
        return static_cast<int>(n);
    };
    t.WriteMem = [](uint32_t address, uint32_t n, const void* data) {
        fakeTarget().calls.push_back("WriteMem " + number(address) + " " + number(n));
        fakeTarget().fill(address, std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n));
        return static_cast<int>(n);
    };
    t.WriteU8 = [](uint32_t address, uint8_t v) {
        fakeTarget().memory[address] = v;
        return 0;
    };
    t.WriteU32 = [](uint32_t address, uint32_t v) {
        // The word is stored least significant byte first.
        fakeTarget().fill(address, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        return 0;
    };
    t.SetBPEx = [](uint32_t address, uint32_t mode) {
        FakeTarget& f = fakeTarget();
        f.calls.push_back("SetBPEx " + number(address) + " " + number(mode));
        // Breakpoints and watchpoints draw on one shared pool; at zero, handle 0 is returned, and
        // nextHandle only grows, so handles are not reused before reset.
        if (f.resources == 0)
            return 0;
        --f.resources;
        f.breakpoints[f.nextHandle] = address;
        return f.nextHandle++;
    };
    t.ClrBPEx = [](int handle) {
        FakeTarget& f = fakeTarget();
        f.calls.push_back("ClrBPEx " + std::to_string(handle));
        // An unknown handle returns 1 and leaves resources unchanged, so a second clear of one
        // handle fails.
        if (!f.breakpoints.erase(handle))
            return 1;
        ++f.resources;
        return 0;
    };
    t.FindBP = [](uint32_t address) { return fakeTarget().breakpointAt(address); };
    t.SetWP = [](uint32_t address, uint32_t mask, uint32_t data, uint32_t dataMask, uint8_t access, uint8_t accessMask) {
        FakeTarget& f = fakeTarget();
        f.calls.push_back("SetWP " + number(address) + " " + number(mask) + " " + number(data) + " " + number(dataMask) +
                          " " + number(access) + " " + number(accessMask));
        if (f.resources == 0)
            return 0;
        --f.resources;
        f.watchpoints[f.nextHandle] = address;
        return f.nextHandle++;
    };
    t.ClrWP = [](int handle) {
        FakeTarget& f = fakeTarget();
        f.calls.push_back("ClrWP " + std::to_string(handle));
        if (!f.watchpoints.erase(handle))
            return 1;
        ++f.resources;
        return 0;
    };
    // Any set watchpoint counts, so TargetControl names every halt not at a breakpoint a
    // watchpoint hit while one is set.
    t.GetNumWPs = [] { return static_cast<int>(fakeTarget().watchpoints.size()); };
    t.WriteICEReg = [](int index, uint32_t value, int) {
        fakeTarget().calls.push_back("WriteICEReg " + std::to_string(index) + " " + number(value));
        return 0;
    };
    t.EnableLogCom = [](VENTRIXARM_LOG* handler) { fakeTarget().logCom = handler; };
    t.SetSpeed = [](uint32_t kHz) { fakeTarget().calls.push_back("SetSpeed " + std::to_string(kHz)); };
    t.ExecCommand = [](const char* text, char* reply, int size) {
        fakeTarget().calls.push_back(std::string("Exec ") + text);
        // The reply is always an empty string.
        if (reply && size > 0)
            *reply = 0;
        return 0;
    };
    return t;
}

}  // namespace

// Defaults: a halted ARM7 core, big-endian, eight shared resources, handles from 1.
void FakeTarget::reset()
{
    family = VENTRIXARM_DEV_FAMILY_ARM7;
    scanLen = 4;
    voltage = 3300;
    hasError = false;
    halted = true;
    stopsAtOnce = false;
    stepEntersVector = 0;
    regs.fill(0);
    memory.clear();
    calls.clear();
    breakpoints.clear();
    watchpoints.clear();
    nextHandle = 1;
    resources = 8;
    bigEndian = true;
    logCom = nullptr;
}

uint32_t FakeTarget::word(uint32_t address) const
{
    uint32_t v = 0;
    // The byte at address + 3 ends up most significant; at throws if any of the four bytes is
    // absent.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | memory.at(address + static_cast<uint32_t>(i));
    return v;
}

int FakeTarget::breakpointAt(uint32_t address) const
{
    // Returns the first matching handle the map yields, or 0 when none matches; 0 is never a
    // handle because nextHandle starts at 1.
    for (auto& [handle, at] : breakpoints)
        if (at == address)
            return handle;
    return 0;
}

// A prefix match, so "SetBPEx" matches a call at any address.
bool FakeTarget::called(std::string_view prefix) const
{
    for (const auto& call : calls)
        if (call.starts_with(prefix))
            return true;
    return false;
}

// Created on first use and shared by every lambda and test in the process.
FakeTarget& fakeTarget()
{
    static FakeTarget instance;
    return instance;
}

const VentrixArm& fakeProbeTable()
{
    // Built once; its lambdas capture nothing and reach state only through fakeTarget(), so the
    // one table serves every reset.
    static const VentrixArm table = makeTable();
    return table;
}
