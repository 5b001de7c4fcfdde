// JTAG scan chain: names of known devices, and the Detect and Verify buttons
// of the project's connection settings.
#pragma once

#include "project/Project.h"
#include "uihost/UiHost.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct KnownJtagDevice {
    std::string_view name;
    uint32_t irLen = 0;
};
// The first known device whose ID matches, else "Unknown JTAG Device" with
// IR length 0.
KnownJtagDevice JTAG_FindKnownDevice(uint32_t id);

// What Detect fills into the dialog: the simple configuration (target
// position and IR length before it) and the device list.
struct DetectedChain {
    uint32_t TAP_Number = 0;
    uint32_t IRLen = 0;
    std::vector<JtagDevice> devices;
};
// Identifies the chain through the probe; IR lengths the table does not know
// are derived where exactly one is missing on either side of the target.
// 0, or -1 when the probe could not be opened or identified (logged).
int TARGET_DetectChain(DetectedChain& chain);

// Compares the chain with the dialog's device list and shows the outcome in a
// box owned by the dialog. 0 when verified, -1 otherwise.
int TARGET_VerifyChain(WindowHandle dialog, std::span<const JtagDevice> expected);
