// The memory viewer's connection to the target: probe selection (USB or
// TCP/IP), JTAG chain position and speeds from the connection settings, the
// connection state, and the live target memory the view shows.
//
// Failures are shown in the error box where they happen.
#pragma once

#include "ostrel/Settings.h"
#include "ostrel/TargetMemory.h"
#include "probe/VentrixArmBinding.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct ConnectionState {
    bool connected = false;
    uint32_t coreId = 0;  // the first device ID of the JTAG chain
    uint16_t speed = 0;   // kHz; VENTRIXARM_SPEED_ADAPTIVE while adaptive clocking is in use
};

// A core ID the viewer accepts: 0, or odd and not all ones.
bool OSTREL_IsValidCoreId(uint32_t coreId);

// The texts of status panes 1 to 3: "Connected", the core ID and the speed
// while connected with a view, else "Not connected" and two empty panes.
std::array<std::string, 3> OSTREL_StatusTexts(const ConnectionState& state, bool withView);

class TargetConnection {
public:
    explicit TargetConnection(const VentrixArm& arm);
    ~TargetConnection();  // closes the probe when connected
    TargetConnection(const TargetConnection&) = delete;
    TargetConnection& operator=(const TargetConnection&) = delete;

    // The probe's adaptive-clocking capability, asked by opening the probe
    // the interface settings choose, reading its speed information and
    // closing it again; kept once the probe answered. Unknown while the
    // probe cannot be opened. While connected, the open probe is asked.
    AdaptiveClocking adaptiveClocking(const OstrelSettings& interfaceSettings);

    // Does nothing when connected. Else selects and opens the probe,
    // configures chain position and speed, and reads the core ID and the
    // speed. True when connected.
    bool connect(const OstrelSettings& settings);
    void disconnect();

    const ConnectionState& state() const { return state_; }
    bool connected() const { return state_.connected; }

    // The access table over target memory and its context, for the view.
    const MemAccessTable& memoryTable() const { return TargetMemory::table(); }
    void* memoryContext() { return memory_.context(); }

private:
    void select(const OstrelSettings& settings) const;

    const VentrixArm& arm_;
    ConnectionState state_;
    std::optional<AdaptiveClocking> capability_;  // once the probe answered
    TargetMemory memory_;
};
