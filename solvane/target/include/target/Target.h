// The connection to the target: opening the probe with the project's
// connection settings, the connect sequence (JTAG chain, endianness, speeds,
// CPU init sequence, clock measurement, core and flash identity), and the
// disconnect. SolvaneARM keeps at most one connection.
//
// Everything here runs inside logged operations on the user-interface thread
// or on the operation worker thread, never on both at once; the menus are
// disabled while an operation runs.
#pragma once

#include "probe/VentrixArmBinding.h"

#include <cstdint>
#include <functional>

// The probe library table every target call goes through; the library bound
// at run time unless another table was installed (nullptr: back to it).
void TARGET_UseApi(const VentrixArm* api);
const VentrixArm& TARGET_Api();

// Opens the probe if it is not open; true when open.
bool TARGET_OpenProbe();
// Closes the probe if it is open.
void TARGET_CloseProbe();
bool TARGET_IsProbeOpen();

// Connects if not connected; returns true on failure (the reason has been
// logged).
bool TARGET_Connect();
bool TARGET_IsConnected();
// Disconnects if connected.
void TARGET_Disconnect();
// Disconnects, opens only the probe, configures the JTAG chain, lets the
// core run from reset (the application in flash) and closes the probe
// again; false when the probe does not open (its error has been logged).
bool TARGET_StartApplication();
// The program is exiting: disconnects and never opens the probe again.
void TARGET_OnProgramExit();

// CPU clock in Hz handed to the flash algorithms; 0 when not measured.
uint32_t TARGET_GetClock();
void TARGET_SetClock(uint32_t hz);
// Measures the CPU clock (when the MCU's flash algorithm needs it), stores
// and returns it.
uint32_t TARGET_MeasureClock();

// The flash configuration code of the current project.
uint32_t TARGET_GetConfigCode();
// The code computed from the open project: core kind * 10000000 + algorithm
// * 100000 + chips * 10000 + bus width * 100 + variant * 10 + big endian.
uint32_t TARGET_ComputeConfigCode();

// Target supply voltage in mV from the probe's hardware status; negative
// when the probe is not open or does not answer.
int TARGET_GetSupplyVoltage();

// Time-outs in milliseconds, copied from the settings (section TIMEOUT) at
// every connect attempt.
struct TargetTimeouts {
    int program = 5000;
    int erase = 7500;
    int checkBlank = 5000;
    int calcCRC = 5000;
    int readBack = 5000;
};
TargetTimeouts TARGET_GetTimeouts();

// What the connection needs of the flash and RAMCode layers and of the
// program's windows: they sit above the target layer, so they install these.
// Each member may be left empty; the comment says what then happens.
struct TargetHooks {
    // Flash configuration code of the project. Empty: TARGET_ComputeConfigCode.
    std::function<uint32_t()> configCode;
    // ID of flash chip n at the bank base (manufacturer in bits 16-31, device
    // in bits 0-15), 0 when unidentified. Empty: every chip reads 0, so an ID
    // check fails with "Unable to identify Flash".
    std::function<uint32_t(uint32_t configCode, uint32_t base, int chip)> identifyFlash;
    // Reads the CFI information without logging it: negative on a read
    // failure, 0 when no CFI device answers, positive when one did.
    // Empty: no CFI device answers.
    std::function<int()> readCfi;
    // Detects a flash without CFI: 0, or negative on failure (logged).
    // Empty: nothing is detected and the connect goes on.
    std::function<int()> detectFlash;
    // Reads the custom RAMCode's device description; its outcome does not
    // stop the connect. Empty: nothing is read.
    std::function<void()> readCustomDescription;
    // Restores the target before the probe is closed at a disconnect of an
    // open project (RAMCode restore, RestoreTarget, RestoreRAM). Empty: nothing.
    std::function<void()> restoreTarget;
    // The connection is gone: forget that the target RAM was prepared.
    std::function<void()> released;
    // Redraws the project window after a connect or disconnect.
    std::function<void()> refreshProjectWindow;
    // Registers the program-exit handler once. Empty: std::atexit.
    std::function<void(void (*onExit)())> registerExit;
};
void TARGET_SetHooks(TargetHooks hooks);
