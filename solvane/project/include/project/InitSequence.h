// The CPU init sequence: a table of 32 actions, the runner that performs a
// project's steps on the target at connect, and the export of the sequence
// as a setup file for the probe library.
#pragma once

#include "probe/VentrixArmBinding.h"
#include "project/Project.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr int INITSEQ_NUM_ACTIONS = 32;
// The runner stops a sequence that has executed this many steps: a branch
// loop that never ends would otherwise hang the connect.
inline constexpr int INITSEQ_MAX_EXECUTED_STEPS = 100000;

enum class ParamKind { None, Decimal, Hex, Index, Named };

struct ActionParam {
    ParamKind kind = ParamKind::None;
    std::string_view label;  // dialog label ("&Address")
    std::string_view unit;   // "ms", "Hex", "Bit(s)", "#" or empty
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    int hexPlaces = 0;                        // 2, 4 or 8 for hex parameters
    std::span<const std::string_view> names;  // value names of a named parameter
};

struct InitAction {
    std::string_view name;        // display name, stored in project files
    std::string_view scriptName;  // name in setup files
    ActionParam param[2];
};

// Row index of the table, or nullptr when out of range.
const InitAction* INITSEQ_GetAction(int index);
// Row by display name (case ignored), or -1.
int INITSEQ_FindAction(std::string_view name);
// A value clamped to the parameter's range (unchanged for an absent parameter).
uint32_t INITSEQ_ClampParam(const ActionParam& param, uint32_t value);
// Parameter text for the log and dialogs ("0x0000FC20", "1 Bit", "#5", "R0").
std::string INITSEQ_ParamText(const ActionParam& param, uint32_t value);

// The action "Disable MMU" runs code on the core, which the target layer
// above does: the caller passes its routine (nullptr on success or a failure
// text). Without one the action fails.
using DisableMmuFn = const char* (*)();

// Runs the open project's init sequence as a logged operation. 0, or -1 when
// a step failed (its text is logged as an error).
int INITSEQ_Run(const VentrixArm& arm, DisableMmuFn disableMmu = nullptr);
// The sequence variable VAR; it keeps its value for the whole program run.
uint32_t INITSEQ_GetVar();
void INITSEQ_SetVar(uint32_t value);

// The whole text of a setup file for these project settings.
std::string INITSEQ_FormatSetupFile(const ProjectConnection& connection, const ProjectCPU& cpu);
// Asks for a file name (path nullptr) and writes the open project's setup
// file as a logged operation. 0, or -1 on failure or cancel.
int INITSEQ_ExportSetupFile(const char* path);
