// What the frame needs of the target connection: the connection state for
// the enable rules and the supply-voltage watch of the frame timer. The
// connection module installs its functions; until then the target counts as
// not connected.
#pragma once

#include <functional>

struct TargetLink {
    std::function<bool()> isConnected;
    // Target supply voltage in mV from the probe's hardware status; negative when unknown.
    std::function<int()> supplyVoltage;
    std::function<void()> disconnect;
};

// Below this the frame timer disconnects the target.
inline constexpr int SUPPLY_VOLTAGE_MIN_MV = 1600;

inline bool TARGET_VoltageTooLow(int millivolts) { return millivolts >= 0 && millivolts < SUPPLY_VOLTAGE_MIN_MV; }
