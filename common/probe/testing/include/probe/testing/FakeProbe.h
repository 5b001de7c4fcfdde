// A stand-in for the probe library in tests: a VentrixArm function table whose
// functions act on one probe and target held in memory, and record each call.
//
//     FakeProbe probe;                       // backs probe.api() until destroyed
//     probe.memory.addRam(0x20000000, 0x1000);
//     probe.onRun = [&] { probe.regs[VENTRIXARM_CM_REG_R0] = 1; };  // what the routine does
//     runTheCodeUnderTest(probe.api());
//     EXPECT_TRUE(probe.called("WriteReg", {VENTRIXARM_CM_REG_PC, 0x20000021}));
//
// Only one FakeProbe exists at a time (the table's functions have no context
// to find another). Every function works without scripting, as the library's
// contract in VentrixARM.h describes it, with these simplifications: the fake
// does not insist on an open probe, debug, control and coprocessor registers
// read as 0, and a step advances the PC by 4. Its failures, like the
// library's, go to the error handler and set the error flag. Calls are
// serialised as in the library, so a session thread may call while the test
// thread waits; `running` may also be changed from the test thread.
#pragma once

#include "probe/VentrixArmBinding.h"
#include "probe/testing/FakeFunction.h"
#include "probe/testing/FakeMemory.h"
#include "probe/testing/ProbeCall.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

// One script per function of the table, named as the table names them.
struct FakeProbeScript {
#define FAKE_PROBE_SCRIPT(ret, name, params, args) FakeFunction<ret params> name;
    VENTRIXARM_FUNCTIONS(FAKE_PROBE_SCRIPT)
#undef FAKE_PROBE_SCRIPT
};

// A device of the JTAG chain as JTAG_ConfigDevices described it.
struct FakeJtagDevice {
    uint32_t sizeOfStruct = 0;
    uint32_t irLen = 0;
    uint32_t irPrint = 0;
    uint32_t id = 0;
    std::string name;
    bool operator==(const FakeJtagDevice&) const = default;
};

class FakeProbe {
public:
    FakeProbe();
    ~FakeProbe();
    FakeProbe(const FakeProbe&) = delete;
    FakeProbe& operator=(const FakeProbe&) = delete;

    // The fake that backs the table now; for callbacks that cannot carry one.
    static FakeProbe& current();

    // The table whose functions act on this fake.
    const VentrixArm& api() const;

    FakeProbeScript script;

    // --- What the probe and target are (set up by the test) ---------------
    std::string firmware = "Ventrix Sim compiled Dec 13 2026";
    int firmwareVersion = 41201;
    uint32_t hardwareVersion = 80000;
    int serialNumber = 12345678;
    uint16_t vtarget = 3300;       // target supply in mV
    uint16_t maxSpeed = 12000;     // kHz, what SetMaxSpeed and SetSpeed(AUTO) select
    bool adaptiveClocking = true;  // SetSpeed(ADAPTIVE) takes effect

    int family = VENTRIXARM_DEV_FAMILY_ARM7;
    VENTRIXARM_ID_DATA chain = oneArm7();  // GetIdData
    int irBefore = 0;                      // GetConfigData: the position of the target device,
    int devicesBefore = 0;                 // whose aScanRead is GetScanLen's answer
    // The core's registers by the library's index; indexes beyond the
    // family's registers fail.
    std::array<uint32_t, VENTRIXARM_ARM_NUM_REGS> regs{};
    FakeMemory memory;  // SetEndian sets its byte order

    // After a start, IsHalted answers "running" this many times before the
    // core halts; -1: it runs until halted.
    int haltAfterPolls = 0;
    // What the started code does, run at each start (Go, GoEx, GoIntDis):
    // a test's stand-in for a target routine.
    std::function<void()> onRun;
    int breakpointResources = 8;  // breakpoints plus watchpoints that can still be set

    // --- State kept as the library keeps it --------------------------------
    std::atomic<bool> running{false};
    bool open = false;
    bool errorFlag = false;  // HasError
    uint16_t speed = 4000;
    std::map<int, uint32_t> breakpoints;  // handle -> address (SetBPEx)
    std::map<int, uint32_t> watchpoints;  // handle -> address (SetWP)
    std::vector<FakeJtagDevice> jtagDevices;
    VENTRIXARM_LOG* logHandler = nullptr;    // EnableLogCom, OpenEx
    VENTRIXARM_LOG* errorHandler = nullptr;  // SetErrorOutHandler, OpenEx
    VENTRIXARM_LOG* warnHandler = nullptr;

    // --- Record --------------------------------------------------------------
    // Calls in order. The polls IsHalted, IsConnected, EMU_IsConnected and
    // HasError are only counted (script.<name>.calls()), so that waiting
    // loops do not fill the record.
    std::vector<ProbeCall> calls() const;
    std::vector<ProbeCall> calls(std::string_view name) const;
    // Whether name was called with arguments that begin with leadingArgs.
    bool called(std::string_view name, const std::vector<ProbeArg>& leadingArgs = {}) const;
    void clearCalls();

    // Reports a failure as the library does: text to the error handler and
    // the error flag set.
    void fail(const std::string& text);

private:
    static VENTRIXARM_ID_DATA oneArm7();

    template <typename R, typename... A>
    R invoke(const char* name, FakeFunction<R(A...)> FakeProbeScript::*function,
             std::type_identity_t<std::tuple<A...>> args);
    friend struct FakeProbeEntries;

    void installConnection();
    void installCore();
    void installMemory();
    void installBreakpoints();
    void installProbeInfo();

    void start();
    int pcIndex() const;
    int registerCount() const;
    bool inChain(int device) const;
    int breakpointAt(uint32_t address) const;
    void removeAll(std::map<int, uint32_t>& handles);
    int readBytes(uint32_t address, uint32_t count, void* data);
    template <typename T>
    int readItems(uint32_t address, uint32_t count, T* data, uint8_t* status);

    mutable std::recursive_mutex mutex_;
    std::vector<ProbeCall> calls_;
    int polls_ = 0;
    int nextHandle_ = 1;
    int resetType_ = VENTRIXARM_RESET_TYPE_NORMAL;
    std::string registerName_;
    std::map<std::string, std::vector<uint8_t>, std::less<>> files_;  // the probe's file store
};
