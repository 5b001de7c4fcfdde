// Register dumps appended to the diagnostics of a routine that stopped at
// the wrong place.
#pragma once

#include "probe/VentrixArmBinding.h"

#include <cstdint>
#include <string>

// Every banked register of an ARM7/ARM9 core.
std::string ArmRegisterDump(const VentrixArm& arm);
// PC and R0-R7 of a Cortex-M core.
std::string CortexRegisterDump(const VentrixArm& arm);
