/*
 * Implements the fake probe library. Each table entry is a static function of FakeProbeEntries,
 * generated from the function list. It finds the one live fake through a global pointer and passes
 * its arguments to invoke. Under a recursive mutex, invoke records the call unless it is a poll,
 * runs the prelude, and then returns the scripted outcome, or else the test's behaviour or the
 * fake's own. The constructor registers the fake and installs the fake's own behaviours, grouped
 * by area. These lambdas act on the public fields that tests set and inspect. Because the mutex is
 * recursive, a behaviour may call through the table again on the same thread.
 */
#include "probe/testing/FakeProbe.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// The one fake that table calls reach; it is set by the constructor and cleared by the destructor.
std::atomic<FakeProbe*> activeFake{nullptr};

// Misuse aborts with a message rather than throwing through the library's C-style call.
[[noreturn]] void misuse(const char* text)
{
    std::fprintf(stderr, "FakeProbe: %s\n", text);
    std::abort();
}

// Truncates to size-1 bytes and always terminates: size 4 and "Ventrix" give "Ven". A null buffer
// or non-positive size writes nothing.
void copyText(char* out, int size, const std::string& text)
{
    if (!out || size <= 0)
        return;
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

// These calls are only counted, so wait loops do not flood the record.
bool isPoll(std::string_view name)
{
    return name == "IsHalted" || name == "IsConnected" || name == "EMU_IsConnected" || name == "HasError";
}

// What the record keeps of an argument: numbers and input texts.
template <std::integral T>
void recordArg(std::vector<ProbeArg>& args, T number)
{
    args.emplace_back(number);
}
// A non-template overload, so it wins over the pointer template for const char* and input texts
// are recorded.
void recordArg(std::vector<ProbeArg>& args, const char* text)
{
    args.emplace_back(text);
}
// Other pointers (buffers, records, handlers) are left out of the record.
template <typename T>
void recordArg(std::vector<ProbeArg>&, T*)
{
}

}  // namespace

// The functions of the table: each finds the fake, records the call and
// runs what is scripted or what the fake does.
struct FakeProbeEntries {
// #name is the bare function name the record uses. std::make_tuple args packs the parameters for
// invoke.
#define FAKE_PROBE_ENTRY(ret, name, params, args)                                                                      \
    static ret name params                                                                                             \
    {                                                                                                                  \
        return FakeProbe::current().invoke(#name, &FakeProbeScript::name, std::make_tuple args);                       \
    }
    VENTRIXARM_FUNCTIONS(FAKE_PROBE_ENTRY)
#undef FAKE_PROBE_ENTRY
};

namespace {

// Expanding the same list in the same order puts each entry at the matching table member.
constexpr VentrixArm fakeTable = {
#define FAKE_PROBE_TABLE(ret, name, params, args) &FakeProbeEntries::name,
    VENTRIXARM_FUNCTIONS(FAKE_PROBE_TABLE)
#undef FAKE_PROBE_TABLE
};

}  // namespace

// std::type_identity_t keeps the tuple out of deduction, so R and A come only from the member
// pointer.
template <typename R, typename... A>
R FakeProbe::invoke(const char* name, FakeFunction<R(A...)> FakeProbeScript::*function,
                    std::type_identity_t<std::tuple<A...>> args)
{
    std::lock_guard guard(mutex_);
    if (!isPoll(name)) {
        ProbeCall call{name, {}};
        // A fold over the arguments appends the recordable ones in order.
        std::apply([&call](auto... values) { (recordArg(call.args, values), ...); }, args);
        calls_.push_back(std::move(call));
    }
    FakeFunction<R(A...)>& scripted = script.*function;
    // The prelude runs even when an outcome is scripted. For OpenEx this means the new error
    // handler already receives a scripted failure's text.
    if (scripted.prelude_)
        std::apply(scripted.prelude_, args);
    // Every call is counted, scripted or not. Per-call outcomes are keyed by absolute call number,
    // so returnsOnCall(1, ...) after three calls applies to the fourth.
    if (const auto* outcome = scripted.nextOutcome()) {
        // A non-empty error text makes the outcome a failure, reported before the value is
        // returned.
        if (!outcome->errorText.empty())
            fail(outcome->errorText);
        return FakeFunction<R(A...)>::result(*outcome);
    }
    // Without a scripted outcome, the test's behaviour runs if set, else the fake's own, else a
    // zero or empty result.
    return std::apply([&scripted](A... values) { return scripted.behave(values...); }, args);
}

FakeProbe::FakeProbe()
{
    FakeProbe* none = nullptr;
    // Registration happens before the installs, so a second fake aborts before touching any
    // script.
    if (!activeFake.compare_exchange_strong(none, this))
        misuse("only one fake probe may exist at a time");
    installConnection();
    installCore();
    installMemory();
    installBreakpoints();
    installProbeInfo();
}

FakeProbe::~FakeProbe()
{
    // After this, any table call aborts through current().
    activeFake.store(nullptr);
}

FakeProbe& FakeProbe::current()
{
    FakeProbe* fake = activeFake.load();
    if (!fake)
        misuse("a probe function was called while no fake probe exists");
    return *fake;
}

// Every instance returns the same table; the calls reach whichever fake is registered.
const VentrixArm& FakeProbe::api() const
{
    return fakeTable;
}

// The default chain: one device with a 4-bit instruction register.
VENTRIXARM_ID_DATA FakeProbe::oneArm7()
{
    VENTRIXARM_ID_DATA id{};
    id.NumDevices = 1;
    id.ScanLen = 4;
    id.aId[0] = 0x3F0F0F0F;
    id.aScanLen[0] = 4;
    id.aIrRead[0] = 1;
    id.aScanRead[0] = 4;
    return id;
}

std::vector<ProbeCall> FakeProbe::calls() const
{
    std::lock_guard guard(mutex_);
    return calls_;
}

std::vector<ProbeCall> FakeProbe::calls(std::string_view name) const
{
    std::lock_guard guard(mutex_);
    std::vector<ProbeCall> found;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
                 [name](const ProbeCall& call) { return call.name == name; });
    return found;
}

// Matches a prefix of the arguments. {8} matches WriteReg(8, 0xD3), and an empty list matches any
// call of that name.
bool FakeProbe::called(std::string_view name, const std::vector<ProbeArg>& leadingArgs) const
{
    std::lock_guard guard(mutex_);
    return std::any_of(calls_.begin(), calls_.end(), [&](const ProbeCall& call) {
        return call.name == name && call.args.size() >= leadingArgs.size()
               && std::equal(leadingArgs.begin(), leadingArgs.end(), call.args.begin());
    });
}

void FakeProbe::clearCalls()
{
    std::lock_guard guard(mutex_);
    calls_.clear();
}

// The flag is set even when no error handler is installed. The handler's text pointer is valid
// only during the call.
void FakeProbe::fail(const std::string& text)
{
    errorFlag = true;
    if (errorHandler)
        errorHandler(text.c_str());
}

void FakeProbe::installConnection()
{
    script.SelectUSB.standard_ = [this](int port) {
        if (port >= 0 && port <= 3)
            return 0;
        fail(TEXT_Printf("Invalid USB port %d (0 to 3)", port));
        return -1;
    };
    script.SelectIP.standard_ = [this](const char* host, int) {
        if (host && *host)
            return 0;
        fail("No host name given");
        return -1;
    };
    // The handlers are installed before the open can fail, as the library does.
    script.OpenEx.prelude_ = [this](VENTRIXARM_LOG* onLog, VENTRIXARM_LOG* onError) {
        if (onLog)
            logHandler = onLog;
        if (onError)
            errorHandler = onError;
    };
    // The error flag is cleared only when a closed probe is opened, so opening twice keeps an
    // earlier error. Null means no error text.
    auto openProbe = [this]() -> const char* {
        if (!open)
            errorFlag = false;
        open = true;
        return nullptr;
    };
    script.OpenEx.standard_ = [openProbe](VENTRIXARM_LOG*, VENTRIXARM_LOG*) { return openProbe(); };
    script.Open.standard_ = openProbe;
    // Closing frees every breakpoint and watchpoint and gives their resources back.
    script.Close.standard_ = [this] {
        open = false;
        removeAll(breakpoints);
        removeAll(watchpoints);
    };
    // Connected needs an open probe and a nonzero target supply, so setting vtarget to 0 simulates
    // an unpowered target.
    script.IsConnected.standard_ = [this] { return open && vtarget > 0 ? 1 : 0; };
    script.EMU_IsConnected.standard_ = [this] { return open ? 1 : 0; };
    script.SetErrorOutHandler.standard_ = [this](VENTRIXARM_LOG* handler) { errorHandler = handler; };
    script.SetWarnOutHandler.standard_ = [this](VENTRIXARM_LOG* handler) { warnHandler = handler; };
    script.EnableLogCom.standard_ = [this](VENTRIXARM_LOG* handler) { logHandler = handler; };
    script.ExecCommand.standard_ = [](const char*, char* reply, int size) {
        copyText(reply, size, "");
        return 0;
    };
    // Returns the previous setting as 0 or 1.
    script.SetEndian.standard_ = [this](int bigEndian) {
        const int previous = memory.bigEndian ? 1 : 0;
        memory.bigEndian = bigEndian != 0;
        return previous;
    };
    script.HasError.standard_ = [this] { return errorFlag ? 1 : 0; };
    script.ClrError.standard_ = [this] { errorFlag = false; };
}

// Cortex-M families share one register layout, CF has its own, and every other family uses the ARM
// one.
int FakeProbe::pcIndex() const
{
    switch (family) {
    case VENTRIXARM_DEV_FAMILY_CF: return VENTRIXARM_CF_REG_PC;
    case VENTRIXARM_DEV_FAMILY_CM0:
    case VENTRIXARM_DEV_FAMILY_CM1:
    case VENTRIXARM_DEV_FAMILY_CM3: return VENTRIXARM_CM_REG_PC;
    default: return VENTRIXARM_ARM_REG_PC;
    }
}

int FakeProbe::registerCount() const
{
    switch (family) {
    case VENTRIXARM_DEV_FAMILY_CF: return VENTRIXARM_CF_NUM_REGS;
    case VENTRIXARM_DEV_FAMILY_CM0:
    case VENTRIXARM_DEV_FAMILY_CM1:
    case VENTRIXARM_DEV_FAMILY_CM3: return VENTRIXARM_CM_NUM_REGS;
    default: return VENTRIXARM_ARM_NUM_REGS;
    }
}

// NumDevices is clamped to the array size, so a large value in chain cannot index past aId.
bool FakeProbe::inChain(int device) const
{
    return device >= 0 && device < std::min(chain.NumDevices, VENTRIXARM_MAX_JTAG_DEVICES);
}

// onRun runs before the core counts as running, so the routine's register and memory changes are
// in place when the code under test polls. Poll counting restarts from this start.
void FakeProbe::start()
{
    if (onRun)
        onRun();
    polls_ = 0;
    running = true;
}

void FakeProbe::installCore()
{
    script.GetDeviceFamily.standard_ = [this] { return family; };
    script.GetIdData.standard_ = [this](VENTRIXARM_ID_DATA* id) {
        if (!id)
            return -1;
        *id = chain;
        return 0;
    };
    // A negative index selects the target device at devicesBefore.
    script.JTAG_GetDeviceId.standard_ = [this](int index) -> uint32_t {
        if (index < 0)
            index = devicesBefore;
        return inChain(index) ? chain.aId[index] : 0;
    };
    script.GetConfigData.standard_ = [this](int* ir, int* devices) {
        if (ir)
            *ir = irBefore;
        if (devices)
            *devices = devicesBefore;
        return 0;
    };
    // An invalid configuration fails and keeps the previous device list.
    script.JTAG_ConfigDevices.standard_ = [this](uint32_t count, const VENTRIXARM_JTAG_DEVICE_CONF* devices) {
        if (count > VENTRIXARM_MAX_JTAG_DEVICES || (count && !devices)) {
            fail("Invalid JTAG device configuration");
            return -1;
        }
        jtagDevices.clear();
        for (uint32_t i = 0; i < count; ++i) {
            const VENTRIXARM_JTAG_DEVICE_CONF& device = devices[i];
            jtagDevices.push_back(
                {device.SizeOfStruct, device.IRLen, device.IRPrint, device.Id, device.sName ? device.sName : ""});
        }
        return 0;
    };
    script.GetScanLen.standard_ = [this] { return inChain(devicesBefore) ? int{chain.aScanRead[devicesBefore]} : 0; };
    // Zeroes whole TDO bytes: 9 bits clear 2 bytes.
    script.JTAG_WriteData.standard_ = [](const uint8_t*, uint8_t* tdo, int bits) {
        if (tdo && bits > 0)
            std::memset(tdo, 0, static_cast<size_t>(bits + 7) / 8);
        return 0;
    };

    // AUTO selects maxSpeed. ADAPTIVE is stored only when adaptiveClocking is set, otherwise the
    // speed stays. Other values are cut to 16 bits, so 70000 becomes 4464.
    script.SetSpeed.standard_ = [this](uint32_t kHz) {
        if (kHz == VENTRIXARM_SPEED_AUTO)
            speed = maxSpeed;
        else if (kHz != VENTRIXARM_SPEED_ADAPTIVE || adaptiveClocking)
            speed = static_cast<uint16_t>(kHz);
    };
    script.SetMaxSpeed.standard_ = [this] { speed = maxSpeed; };
    script.GetSpeed.standard_ = [this] { return speed; };
    // A record whose SizeOfStruct is smaller than this struct is left untouched.
    script.GetSpeedInfo.standard_ = [this](VENTRIXARM_SPEED_INFO* info) {
        if (!info || info->SizeOfStruct < sizeof *info)
            return;
        info->BaseFreq = uint32_t{maxSpeed} * 1000;
        info->MinDiv = 1;
        info->SupportAdaptive = adaptiveClocking ? 1 : 0;
    };

    script.Halt.standard_ = [this] {
        running = false;
        return 0;
    };
    // With haltAfterPolls 2, the first two polls after a start answer running and the third halts
    // the core. With 0 the first poll halts it, and with -1 only Halt or Reset stops it.
    script.IsHalted.standard_ = [this] {
        if (running && haltAfterPolls >= 0 && polls_++ >= haltAfterPolls)
            running = false;
        return running ? 0 : 1;
    };
    script.Go.standard_ = [this] { start(); };
    script.GoIntDis.standard_ = [this] { start(); };
    // Handle 0 means no breakpoint, since handles start at 1. When it halts here onRun does not
    // run.
    script.GoEx.standard_ = [this](uint32_t, uint32_t flags) {
        // Without the flag, a breakpoint at the PC halts the core before the
        // instruction runs.
        if (!(flags & VENTRIXARM_GO_FLAG_OVERSTEP_BP) && breakpointAt(regs[static_cast<size_t>(pcIndex())]))
            running = false;
        else
            start();
    };
    // A step advances the PC only; it neither runs onRun nor checks breakpoints.
    script.StepComposite.standard_ = [this] {
        regs[static_cast<size_t>(pcIndex())] += 4;
        return 0;
    };
    script.Reset.standard_ = [this] {
        running = false;
        return 0;
    };
    // Runs the core without running onRun.
    script.ResetNoHalt.standard_ = [this] {
        polls_ = 0;
        running = true;
    };
    // Returns the previous reset type.
    script.SetResetType.standard_ = [this](int type) { return std::exchange(resetType_, type); };

    // regs holds the largest register set, but indexes beyond the current family's count fail.
    script.ReadReg.standard_ = [this](int index) -> uint32_t {
        if (index >= 0 && index < registerCount())
            return regs[static_cast<size_t>(index)];
        fail(TEXT_Printf("Could not read register %d", index));
        return 0;
    };
    script.WriteReg.standard_ = [this](int index, uint32_t value) {
        if (index >= 0 && index < registerCount()) {
            regs[static_cast<size_t>(index)] = value;
            return 0;
        }
        fail(TEXT_Printf("Could not write register %d", index));
        return -1;
    };
    // The name lives in the fake until the next call, keeping the returned pointer valid that
    // long. An invalid index gives "".
    script.GetRegisterName.standard_ = [this](int index) -> const char* {
        if (index < 0 || index >= registerCount())
            registerName_.clear();
        else
            registerName_ = index == pcIndex() ? "PC" : "R" + std::to_string(index);
        return registerName_.c_str();
    };
    auto readsZero = [](uint32_t, uint32_t* value) {
        if (value)
            *value = 0;
        return 0;
    };
    script.ReadDebugReg.standard_ = readsZero;
    script.ReadControlReg.standard_ = readsZero;
    script.CP15_ReadEx.standard_ = [](uint8_t, uint8_t, uint8_t, uint8_t, uint32_t* value) {
        if (value)
            *value = 0;
        return 0;
    };
}

// The message names the first missing byte. Reading 4 bytes at 0x20000FFE from RAM that ends at
// 0x20001000 reads 2 and reports 0x20001000.
int FakeProbe::readBytes(uint32_t address, uint32_t count, void* data)
{
    const uint32_t existing = memory.read(address, {static_cast<uint8_t*>(data), count});
    if (existing == count)
        return 0;
    fail(TEXT_Printf("Failed to read memory @ address 0x%.8X", address + existing));
    return -1;
}

// Every item is written (missing ones as 0, status 1). The return value counts only the leading
// items that exist, and a failure names the first missing one.
template <typename T>
int FakeProbe::readItems(uint32_t address, uint32_t count, T* data, uint8_t* status)
{
    constexpr int width = sizeof(T);
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<uint32_t> item = memory.item(address + i * width, width);
        if (data)
            data[i] = static_cast<T>(item.value_or(0));
        if (status)
            status[i] = item ? 0 : 1;
        if (item && done == i)
            ++done;
    }
    if (done != count)
        fail(TEXT_Printf("Failed to read memory @ address 0x%.8X", address + done * width));
    return static_cast<int>(done);
}

void FakeProbe::installMemory()
{
    script.ReadMem.standard_ = [this](uint32_t address, uint32_t count, void* data) {
        return readBytes(address, count, data);
    };
    script.ReadCodeMem.standard_ = [this](uint32_t address, uint32_t count, void* data) {
        // On success this variant returns the byte count, where ReadMem returns 0.
        return readBytes(address, count, data) == 0 ? static_cast<int>(count) : -1;
    };
    // Reports every byte written, including those that flash ignored.
    script.WriteMem.standard_ = [this](uint32_t address, uint32_t count, const void* data) {
        memory.write(address, {static_cast<const uint8_t*>(data), count});
        return static_cast<int>(count);
    };
    script.ReadMemU8.standard_ = [this](uint32_t address, uint32_t count, uint8_t* data, uint8_t* status) {
        return readItems(address, count, data, status);
    };
    script.ReadMemU16.standard_ = [this](uint32_t address, uint32_t count, uint16_t* data, uint8_t* status) {
        return readItems(address, count, data, status);
    };
    script.ReadMemU32.standard_ = [this](uint32_t address, uint32_t count, uint32_t* data, uint8_t* status) {
        return readItems(address, count, data, status);
    };
    script.WriteU8.standard_ = [this](uint32_t address, uint8_t value) {
        memory.writeItem(address, value, 1);
        return 0;
    };
    script.WriteU16.standard_ = [this](uint32_t address, uint16_t value) {
        memory.writeItem(address, value, 2);
        return 0;
    };
    script.WriteU32.standard_ = [this](uint32_t address, uint32_t value) {
        memory.writeItem(address, value, 4);
        return 0;
    };
    // count is in bytes and must be a multiple of the width: 6 bytes at width 4 fail.
    auto validWidth = [this](uint32_t count, int width) {
        if ((width == 1 || width == 2 || width == 4) && count % static_cast<uint32_t>(width) == 0)
            return true;
        fail("Invalid access width");
        return false;
    };
    script.ReadMemHW.standard_ = [this, validWidth](uint32_t address, uint32_t count, void* data, int width) {
        // The width is only validated; the read itself is byte by byte.
        return validWidth(count, width) ? readBytes(address, count, data) : -1;
    };
    script.WriteMemHW.standard_ = [this, validWidth](uint32_t address, uint32_t count, const void* data, int width) {
        if (!validWidth(count, width))
            return -1;
        memory.write(address, {static_cast<const uint8_t*>(data), count});
        return static_cast<int>(count);
    };
}

int FakeProbe::breakpointAt(uint32_t address) const
{
    for (const auto& [handle, at] : breakpoints)
        if (at == address)
            return handle;
    return 0;
}

void FakeProbe::removeAll(std::map<int, uint32_t>& handles)
{
    // Freed handles give their resources back; the handle numbers are not reused.
    breakpointResources += static_cast<int>(handles.size());
    handles.clear();
}

void FakeProbe::installBreakpoints()
{
    // Breakpoints and watchpoints share the resources and the handle numbers.
    auto add = [this](std::map<int, uint32_t>& handles, uint32_t address) {
        // With no resources left the handle is 0, meaning failure. Handles keep rising across both
        // kinds.
        if (breakpointResources == 0)
            return 0;
        --breakpointResources;
        const int handle = nextHandle_++;
        handles[handle] = address;
        return handle;
    };
    // Handle -1 clears every handle of this kind. An unknown handle returns 1 and leaves the
    // resources as they are.
    auto remove = [this](std::map<int, uint32_t>& handles, int handle) {
        if (handle == -1) {
            removeAll(handles);
            return 0;
        }
        if (!handles.erase(handle))
            return 1;
        ++breakpointResources;
        return 0;
    };
    script.SetBPEx.standard_ = [this, add](uint32_t address, uint32_t) { return add(breakpoints, address); };
    script.ClrBPEx.standard_ = [this, remove](int handle) { return remove(breakpoints, handle); };
    script.FindBP.standard_ = [this](uint32_t address) { return breakpointAt(address); };
    script.SetWP.standard_ = [this, add](uint32_t address, uint32_t, uint32_t, uint32_t, uint8_t, uint8_t) {
        return add(watchpoints, address);
    };
    script.ClrWP.standard_ = [this, remove](int handle) { return remove(watchpoints, handle); };
    script.GetNumWPs.standard_ = [this] { return static_cast<int>(watchpoints.size()); };
}

void FakeProbe::installProbeInfo()
{
    script.GetFirmwareString.standard_ = [this](char* text, int size) { copyText(text, size, firmware); };
    script.GetEmbeddedFWVersion.standard_ = [this] { return firmwareVersion; };
    script.GetHardwareVersion.standard_ = [this] { return hardwareVersion; };
    script.GetSN.standard_ = [this] { return serialNumber; };
    script.GetOEMString.standard_ = [](char* text, int size) { copyText(text, size, ""); };
    script.GetFeatureString.standard_ = [](char* text, int size) { copyText(text, size, ""); };
    // Through PROBE_VersionLine this reads as "V4.08l".
    script.GetDLLVersion.standard_ = [] { return 40812; };
    script.GetCompileDateTime.standard_ = [] { return "Dec 13 2026 18:00:00"; };
    // The record is zeroed first, so fields not set here read as 0.
    script.GetHWStatus.standard_ = [this](VENTRIXARM_HW_STATUS* status) {
        if (!status)
            return -1;
        *status = {};
        status->VTarget = vtarget;
        status->tres = 1;
        status->trst = 1;
        return 0;
    };

    // Writing past the end grows the file and zero-fills any gap. Writing 2 bytes at offset 10 of
    // a new file makes it 12 bytes with the first 10 zero.
    script.EMU_FILE_Write.standard_ = [this](const char* name, const uint8_t* data, uint32_t offset, uint32_t count) {
        if (!name || (count && !data))
            return -1;
        std::vector<uint8_t>& file = files_[name];
        file.resize(std::max<size_t>(file.size(), size_t{offset} + count));
        std::copy_n(data, count, file.begin() + offset);
        return static_cast<int>(count);
    };
    // An offset at or past the end reads 0 bytes rather than failing.
    script.EMU_FILE_Read.standard_ = [this](const char* name, uint8_t* data, uint32_t offset, uint32_t count) {
        const auto file = name ? files_.find(name) : files_.end();
        if (file == files_.end() || !data)
            return -1;
        const size_t available = offset < file->second.size() ? file->second.size() - offset : 0;
        const size_t read = std::min<size_t>(available, count);
        std::copy_n(file->second.begin() + offset, read, data);
        return static_cast<int>(read);
    };
    script.EMU_FILE_GetSize.standard_ = [this](const char* name) {
        const auto file = name ? files_.find(name) : files_.end();
        return file == files_.end() ? -1 : static_cast<int>(file->second.size());
    };
    // A missing file returns 1; deleting it returns 0.
    script.EMU_FILE_Delete.standard_ = [this](const char* name) {
        const auto file = name ? files_.find(name) : files_.end();
        if (file == files_.end())
            return 1;
        files_.erase(file);
        return 0;
    };
}
