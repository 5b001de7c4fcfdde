// A probe library table of fakes: one scripted probe and core whose calls
// are recorded, for driving the target layer without a simulator.
#pragma once

#include "probe/VentrixArmBinding.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FakeArm {
    // Script.
    std::string openError;              // non-empty: OpenEx fails with it
    bool openErrorToHandler = true;     // the error text also goes to the error handler
    int family = VENTRIXARM_DEV_FAMILY_ARM7;
    VENTRIXARM_ID_DATA id{};
    uint32_t targetId = 0;              // JTAG_GetDeviceId(-1)
    int irBefore = 0, devicesBefore = 0;  // GetConfigData
    bool adaptiveSupported = true;
    uint16_t maxSpeed = 12000;
    int measuredClock = 0;              // MeasureCPUSpeed
    uint16_t vtarget = 3300;
    int firmwareVersion = 41201;
    int haltAfterPolls = 0;             // IsHalted turns 1 after this many polls; -1 never
    std::map<int, uint32_t> stopRegs;   // registers the core holds after it ran
    std::map<uint32_t, uint8_t> memory;
    bool readFails = false;
    std::map<uint32_t, uint8_t> corruptOnWrite;  // address -> value stored instead

    // State and record.
    uint16_t speed = 4000;
    std::map<int, uint32_t> regs;
    std::vector<std::string> calls;
    int polls = 0;
    bool running = false;

    static FakeArm& Get();
    static void Reset();
    static const VentrixArm& Table();

    // The recorded calls that start with prefix, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    bool called(const std::string& call) const;
};
