// Running a routine in target RAM on the halted core and checking where it
// stopped, one variant per core kind (ARM7/ARM9, Cortex-M, ColdFire), and the
// routine that switches off the MMU of ARM9-class cores.
#pragma once

#include <cstdint>
#include <string_view>

// Starts the routine at base + entryOffset with the stack at base +
// stackOffset - 32 and waits up to timeoutMs for the core to stop at base or
// base - 2; on ARM7/ARM9 and ColdFire the image-range flag of the code's
// algorithm (project/FlashAlgo.h) chooses how the core is stopped. 0 when it
// did; -1 otherwise, after one text to the error sink (none after a cancel or
// for an unknown core kind). The activity text names
// what the routine does ("programming", "erasing sector", ...). The core
// stays halted where it stopped.
int TARGET_RunCode(uint32_t configCode, uint32_t base, uint32_t entryOffset, uint32_t stackOffset, uint32_t timeoutMs,
                   std::string_view activity);

// Parameter and result registers of a routine, numbered as the probe library
// numbers them (0-7 are R0-R7, or D0-D7 on ColdFire). The configuration code
// is accepted for symmetry with TARGET_RunCode and not used.
int TARGET_WriteReg(uint32_t configCode, int reg, uint32_t value);
uint32_t TARGET_ReadReg(uint32_t configCode, int reg);

// Where the diagnostic texts of TARGET_RunCode go and who may cancel a run:
// the operation's log (LOG_Error) and the progress window's Cancel
// (PROGRESS_Cancelled), unless a program that reports elsewhere installs its
// own (nullptr: back to these).
using TargetErrorSink = void (*)(std::string_view text);
void TARGET_SetErrorSink(TargetErrorSink sink);
using TargetCancelPoll = bool (*)();
void TARGET_SetCancelPoll(TargetCancelPoll poll);

// Clears the MMU and data-cache enable bits of the CP15 control register
// by running four instructions in the project's target RAM. nullptr on
// success (also when the project does not allow target RAM use), else the
// failure text, valid until the next call on this thread.
const char* DisableMMU();
