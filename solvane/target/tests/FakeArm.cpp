/*
 * Builds the probe function table for the target tests, backed by one process-wide FakeArm. Each
 * entry is a lambda that reads scripted fields (open error, chain IDs, speeds, memory, halt
 * timing) and updates state fields, and most entries append a text record of the call and its
 * arguments to calls. Functions with no hand-written lambda keep a macro-made default that records
 * the name and returns zero. Table() builds the table once. Reset() replaces the singleton and
 * forgets the saved error handler, since both outlive a single test.
 */
#include "FakeArm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

// The table's lambdas capture nothing, so each one reaches the scripted state through this
// accessor at every call.
FakeArm& F() { return FakeArm::Get(); }

void Record(std::string call) { F().calls.push_back(std::move(call)); }

// Prints uppercase hex without padding, e.g. 0x7000000 gives "0x7000000". Sixteen bytes hold the
// longest result, "0x" plus eight digits.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Every function records its name and returns zero unless overridden below.
#define FAKE_DEFAULT(ret, name, params, args) \
    ret Default_##name params { Record(#name); return static_cast<ret>(0); }
VENTRIXARM_FUNCTIONS(FAKE_DEFAULT)
#undef FAKE_DEFAULT

VENTRIXARM_LOG* errorHandler = nullptr;

VentrixArm MakeTable()
{
    VentrixArm t{};
// Every slot gets its default first, so a function that is not overridden below still records its
// call.
#define FAKE_ASSIGN(ret, name, params, args) t.name = Default_##name;
    VENTRIXARM_FUNCTIONS(FAKE_ASSIGN)
#undef FAKE_ASSIGN
    t.SelectUSB = [](int port) { Record("SelectUSB(" + std::to_string(port) + ")"); return 0; };
    t.EMU_SelectByUSBSN = [](uint32_t sn) { Record("EMU_SelectByUSBSN(" + std::to_string(sn) + ")"); return 0; };
    t.SelectIP = [](const char* host, int port) {
        Record(std::string("SelectIP(") + host + ", " + std::to_string(port) + ")");
        return 0;
    };
    // An empty openError means success. Otherwise the text goes to the handler when
    // openErrorToHandler is set and is also returned. This covers libraries that both report and
    // return the text as well as ones that only return it.
    t.OpenEx = [](VENTRIXARM_LOG*, VENTRIXARM_LOG* onError) -> const char* {
        Record("OpenEx");
        errorHandler = onError;
        if (F().openError.empty()) {
            return nullptr;
        }
        if (F().openErrorToHandler && onError) {
            onError(F().openError.c_str());
        }
        return F().openError.c_str();
    };
    t.TIF_Select = [](int tif) { Record("TIF_Select(" + std::to_string(tif) + ")"); return 0; };
    t.SetLogFile = [](const char* path) { Record(std::string("SetLogFile(") + (path ? path : "null") + ")"); };
    t.SetEndian = [](int big) { Record("SetEndian(" + std::to_string(big) + ")"); return 0; };
    t.CORE_Select = [](uint32_t core) { Record("CORE_Select(" + Hex(core) + ")"); return 0; };
    t.ConfigJTAG = [](int ir, int dr) { Record("ConfigJTAG(" + std::to_string(ir) + ", " + std::to_string(dr) + ")"); };
    t.JTAG_ConfigDevices = [](uint32_t n, const VENTRIXARM_JTAG_DEVICE_CONF* conf) {
        std::string call = "JTAG_ConfigDevices(" + std::to_string(n);
        for (uint32_t i = 0; i < n; ++i) {
            call += ", {" + std::to_string(conf[i].SizeOfStruct) + " " + std::to_string(conf[i].IRLen) + " " +
                    Hex(conf[i].Id) + " " + conf[i].sName + "}";
        }
        Record(call + ")");
        return 0;
    };
    t.GetDeviceFamily = [] { return F().family; };
    t.GetIdData = [](VENTRIXARM_ID_DATA* data) { *data = F().id; return 0; };
    // A negative index asks for targetId. An index at or past NumDevices gives 0: with one device,
    // index 1 returns 0.
    t.JTAG_GetDeviceId = [](int index) -> uint32_t {
        if (index < 0) {
            return F().targetId;
        }
        return index < F().id.NumDevices ? F().id.aId[index] : 0;
    };
    t.GetConfigData = [](int* ir, int* dr) { *ir = F().irBefore; *dr = F().devicesBefore; return 0; };
    // An adaptive request the fake does not support leaves the previous speed, e.g. GetSpeed still
    // returns 4000 after SetSpeed(4000). SetInterfaceSpeed reports that case as unsupported.
    t.SetSpeed = [](uint32_t kHz) {
        Record("SetSpeed(" + std::to_string(kHz) + ")");
        if (kHz != VENTRIXARM_SPEED_ADAPTIVE || F().adaptiveSupported) {
            F().speed = static_cast<uint16_t>(kHz);
        }
    };
    t.SetMaxSpeed = [] { Record("SetMaxSpeed"); F().speed = F().maxSpeed; };
    t.GetSpeed = [] { return F().speed; };
    t.Halt = [] { Record("Halt"); F().running = false; return 0; };
    // Each call counts a poll. The core halts when it is already stopped or when polls exceeds
    // haltAfterPolls, unless that is -1. With 2, polls one and two return 0 and poll three returns
    // 1. The stopRegs are copied only when a running core stops here, not after Halt.
    t.IsHalted = [] {
        FakeArm& f = F();
        ++f.polls;
        if (!f.running || (f.haltAfterPolls >= 0 && f.polls > f.haltAfterPolls)) {
            if (f.running) {
                for (const auto& [reg, value] : f.stopRegs) {
                    f.regs[reg] = value;
                }
            }
            f.running = false;
            return 1;
        }
        return 0;
    };
    // Resetting polls makes haltAfterPolls count from each start.
    t.GoIntDis = [] { Record("GoIntDis"); F().running = true; F().polls = 0; };
    t.ReadReg = [](int reg) { return F().regs[reg]; };
    t.WriteReg = [](int reg, uint32_t value) {
        Record("WriteReg(" + std::to_string(reg) + ", " + Hex(value) + ")");
        F().regs[reg] = value;
        return 0;
    };
    t.WriteICEReg = [](int reg, uint32_t value, int delay) {
        Record("WriteICEReg(" + std::to_string(reg) + ", " + Hex(value) + ", " + std::to_string(delay) + ")");
        return 0;
    };
    t.WriteDebugReg = [](uint32_t reg, uint32_t value) {
        Record("WriteDebugReg(" + std::to_string(reg) + ", " + Hex(value) + ")");
        return 0;
    };
    t.SetBP = [](unsigned index, uint32_t addr) {
        Record("SetBP(" + std::to_string(index) + ", " + Hex(addr) + ")");
        return 0;
    };
    // An address in corruptOnWrite stores its scripted byte instead, so a read-back finds a
    // mismatch.
    t.WriteMem = [](uint32_t addr, uint32_t count, const void* data) {
        Record("WriteMem(" + Hex(addr) + ", " + std::to_string(count) + ")");
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < count; ++i) {
            const auto corrupt = F().corruptOnWrite.find(addr + i);
            F().memory[addr + i] = corrupt != F().corruptOnWrite.end() ? corrupt->second : bytes[i];
        }
        return 0;
    };
    // Bytes are filled even when readFails makes the call return -1. Unwritten addresses read as
    // 0.
    t.ReadMem = [](uint32_t addr, uint32_t count, void* data) {
        auto* bytes = static_cast<uint8_t*>(data);
        for (uint32_t i = 0; i < count; ++i) {
            bytes[i] = F().memory[addr + i];
        }
        return F().readFails ? -1 : 0;
    };
    t.GetFirmwareString = [](char* s, int size) { std::snprintf(s, static_cast<size_t>(size), "Ventrix Sim compiled Dec 13 2026"); };
    t.GetEmbeddedFWVersion = [] { return F().firmwareVersion; };
    t.GetHWStatus = [](VENTRIXARM_HW_STATUS* status) {
        *status = {};
        status->VTarget = F().vtarget;
        return 0;
    };
    t.SetErrorOutHandler = [](VENTRIXARM_LOG* onError) { errorHandler = onError; };
    // A negative measuredClock is the failure case, and its text reaches the handler before the
    // value is returned.
    t.MeasureCPUSpeed = [](uint32_t ram, int preserve) {
        Record("MeasureCPUSpeed(" + Hex(ram) + ", " + std::to_string(preserve) + ")");
        // As the library does, a failure also goes to the error handler.
        if (F().measuredClock < 0 && errorHandler) {
            errorHandler(("Failed to measure the CPU clock (RAM @ " + Hex(ram) + ")").c_str());
        }
        return F().measuredClock;
    };
    return t;
}

}  // namespace

FakeArm& FakeArm::Get()
{
    static FakeArm fake;
    return fake;
}

void FakeArm::Reset()
{
    // Assigning a default-constructed fake clears the script, the state and the record together.
    Get() = FakeArm{};
    errorHandler = nullptr;
}

const VentrixArm& FakeArm::Table()
{
    // Reset need not rebuild the table, because the lambdas read the singleton at each call.
    static const VentrixArm table = MakeTable();
    return table;
}

std::vector<std::string> FakeArm::callsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        if (call.starts_with(prefix)) {
            found.push_back(call);
        }
    }
    return found;
}

// Matches whole records only, e.g. "SetSpeed(30)".
bool FakeArm::called(const std::string& call) const
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}
