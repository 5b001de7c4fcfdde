// Steps of the connect sequence, each against the given probe table.
#pragma once

#include "probe/VentrixArmBinding.h"
#include "project/Project.h"

#include <cstdint>
#include <functional>

// The probe library's error handler while the probe is open: the text is
// logged as an error of the running operation.
void ReportProbeError(const char* text);

// Sets the interface speed of index 0 (before the init sequence) or 1 (after
// it) and logs what the probe uses.
void SetInterfaceSpeed(const VentrixArm& arm, const ProjectConnection& connection, int index);

// Measures the CPU clock when the MCU's flash algorithm needs it; returns Hz
// (0 without a measurement) and logs it unless an error was logged.
uint32_t MeasureCpuClock(const VentrixArm& arm, const ProjectCPU& cpu);

// Checks and logs the core ID of a JTAG target. 0, or -1 (logged).
int CheckCoreId(const VentrixArm& arm, uint8_t targetIF, const ProjectCPU& cpu);

// Identifies each chip of the bank and compares its ID with the device's as
// CheckId asks. 0, or -1 (logged).
using IdentifyFlashFn = std::function<uint32_t(uint32_t configCode, uint32_t base, int chip)>;
int VerifyFlashIds(const ProjectFlash& flash, uint32_t expectedId, uint32_t configCode,
                   const IdentifyFlashFn& identify);
