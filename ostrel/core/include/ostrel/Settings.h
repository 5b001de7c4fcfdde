// The connection settings: one record, read at start and by the options
// dialog, written when the dialog is confirmed. They live in the program's
// settings file ("Ostrel.ini" in the settings folder), sections "JTAG" and
// "GENERAL".
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

// Whether the probe can clock the interface adaptively; Unknown while the
// probe cannot be asked, which counts as capable.
enum class AdaptiveClocking { Unknown, Supported, Unsupported };

inline bool ADAPTIVE_IsCapable(AdaptiveClocking capability)
{
    return capability != AdaptiveClocking::Unsupported;
}

inline constexpr size_t OSTREL_HOSTNAME_MAX = 127;  // characters of HostName

struct OstrelSettings {
    int Speed = 5;            // fixed JTAG speed in kHz
    int UseMaxSpeed = 0;      // use the probe's maximum speed
    int UseAdaptive = 0;      // use adaptive clocking
    int MultipleTargets = 0;  // the target is one device of a JTAG chain
    int TAP_Number = 0;       // its position in the chain, 0 closest to TDO
    int IRLen = 0;            // sum of the IR lengths of the devices closer to TDO
    int ConnectIP = 0;        // TCP/IP instead of USB
    int USBPort = 0;          // USB device number 0..3
    std::string HostName;     // host name or address of a network probe

    bool operator==(const OstrelSettings&) const = default;
};

// Asks the probe chosen by the interface settings (ConnectIP, USBPort,
// HostName, already read) for its adaptive-clocking capability.
using AdaptiveClockingQuery = std::function<AdaptiveClocking(const OstrelSettings& interfaceSettings)>;

// The fixed speeds in kHz that the options dialog offers.
std::span<const int> OSTRELSETTINGS_SpeedChoices();

// Reads every key; a missing key takes its default, a value that does not
// read is reported by the settings engine and takes its default too.
OstrelSettings OSTRELSETTINGS_Load(const AdaptiveClockingQuery& queryCapability);
// Writes all nine keys.
void OSTRELSETTINGS_Save(const OstrelSettings& settings);
