/*
 * Defines the catalogue of init-sequence actions and the descriptors of their two parameters, and
 * formats parameter values for display. An action's position in kActions is the index a step
 * stores and the index switched on when the sequence runs, so this order must match that switch. A
 * parameter descriptor gives its kind, label, unit, allowed range, hex digit count and, for named
 * kinds, the table its value indexes. INITSEQ_ClampParam and INITSEQ_ParamText both read these
 * fields.
 */
#include "project/InitSequence.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace {

constexpr std::string_view kRegisterNames[] = {
    "R0",      "R1",       "R2",      "R3",      "R4",       "R5",       "R6",      "R7",       "CPSR",     "R15 (PC)",
    "R8_USR",  "R9_USR",   "R10_USR", "R11_USR", "R12_USR",  "R13_USR",  "R14_USR", "SPSR_FIQ", "R8_FIQ",   "R9_FIQ",
    "R10_FIQ", "R11_FIQ",  "R12_FIQ", "R13_FIQ", "R14_FIQ",  "SPSR_SVC", "R13_SVC", "R14_SVC",  "SPSR_ABT", "R13_ABT",
    "R14_ABT", "SPSR_IRQ", "R13_IRQ", "R14_IRQ", "SPSR_UND", "R13_UND",  "R14_UND",
};
// Pins the table to 37 names, so kRegister's maximum of 36 always indexes inside it.
static_assert(std::size(kRegisterNames) == 37);

constexpr std::string_view kInstructionNames[] = {
    "0", "1", "2 (SCAN_N)", "3",  "4 (RESTART)", "5",  "6",           "7",
    "8", "9", "10",         "11", "12 (INTEST)", "13", "14 (IDCODE)", "15 (BYPASS)",
};
// 16 entries, matching kCommand's range of 0..15.
static_assert(std::size(kInstructionNames) == 16);

// Kind None marks an unused slot. Its value is not clamped, is formatted as empty text and is left
// out of the step text.
constexpr ActionParam kNone{};
constexpr ActionParam kDelay{ParamKind::Decimal, "&Delay", "ms", 0, 0xFFFF, 0, {}};
constexpr ActionParam kResetType{ParamKind::Decimal, "&Type", "", 0, 0xFF, 0, {}};
constexpr ActionParam kAddress{ParamKind::Hex, "&Address", "Hex", 0, 0xFFFFFFFF, 8, {}};
constexpr ActionParam kOnOff{ParamKind::Decimal, "&On/Off", "", 0, 1, 0, {}};
constexpr ActionParam kData8{ParamKind::Hex, "&Data", "Hex", 0, 0xFF, 2, {}};
constexpr ActionParam kData16{ParamKind::Hex, "&Data", "Hex", 0, 0xFFFF, 4, {}};
constexpr ActionParam kData32{ParamKind::Hex, "&Data", "Hex", 0, 0xFFFFFFFF, 8, {}};
constexpr ActionParam kRegister{ParamKind::Named, "&Register", "", 0, 36, 0, kRegisterNames};
constexpr ActionParam kRegValue{ParamKind::Hex, "&Value", "Hex", 0, 0xFFFFFFFF, 8, {}};
constexpr ActionParam kCommand{ParamKind::Named, "C&ommand", "", 0, 15, 0, kInstructionNames};
// Minimum 1, so a stored 0 is clamped up to 1 bit.
constexpr ActionParam kNumBits{ParamKind::Decimal, "&NumBits", "Bit(s)", 1, 32, 0, {}};
constexpr ActionParam kVarValue{ParamKind::Hex, "&Value", "Hex", 0, 0xFFFFFFFF, 8, {}};
constexpr ActionParam kIndex{ParamKind::Index, "&Index", "#", 0, 127, 0, {}};

// Slot 0 carries an address, register, command, bit count, reset type or branch index. Slot 1
// carries data, a value, an on/off flag or a delay. Delay keeps its value in slot 1, and Reset
// uses both slots.
constexpr std::array<InitAction, INITSEQ_NUM_ACTIONS> kActions{{
    {"Delay", "Delay", {kNone, kDelay}},
    {"Disable MMU", "DisableMMU", {kNone, kNone}},
    {"Disable Checks", "DisableChecks", {kNone, kNone}},
    {"Enable Checks", "EnableChecks", {kNone, kNone}},
    {"Go", "Go", {kNone, kNone}},
    {"Halt", "Halt", {kNone, kNone}},
    {"Reset", "Reset", {kResetType, kDelay}},
    {"Read 8bit", "Read8", {kAddress, kNone}},
    {"Read 16bit", "Read16", {kAddress, kNone}},
    {"Read 32bit", "Read32", {kAddress, kNone}},
    {"SetAllowRemoteRead", "SetAllowRemoteRead", {kNone, kOnOff}},
    {"SetAllowRemoteWrite", "SetAllowRemoteWrite", {kNone, kOnOff}},
    {"Verify 8bit", "Verify8", {kAddress, kData8}},
    {"Verify 16bit", "Verify16", {kAddress, kData16}},
    {"Verify 32bit", "Verify32", {kAddress, kData32}},
    {"Write 8bit", "Write8", {kAddress, kData8}},
    {"Write 16bit", "Write16", {kAddress, kData16}},
    {"Write 32bit", "Write32", {kAddress, kData32}},
    {"Write&Verify 8bit", "WriteVerify8", {kAddress, kData8}},
    {"Write&Verify 16bit", "WriteVerify16", {kAddress, kData16}},
    {"Write&Verify 32bit", "WriteVerify32", {kAddress, kData32}},
    {"Write Register", "WriteRegister", {kRegister, kRegValue}},
    {"Write JTAG IR", "WriteJTAG_IR", {kCommand, kNone}},
    {"Write JTAG DR", "WriteJTAG_DR", {kNumBits, kData32}},
    {"Var AND", "VarAND", {kNone, kVarValue}},
    {"Var OR", "VarOR", {kNone, kVarValue}},
    {"Var XOR", "VarXOR", {kNone, kVarValue}},
    {"Var BEQ", "VarBEQ", {kIndex, kNone}},
    {"Var BNE", "VarBNE", {kIndex, kNone}},
    {"Var Write 8bit", "VarWrite8", {kAddress, kNone}},
    {"Var Write 16bit", "VarWrite16", {kAddress, kNone}},
    {"Var Write 32bit", "VarWrite32", {kAddress, kNone}},
}};

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // ranges::equal also requires equal lengths. The unsigned char cast keeps tolower defined for
    // bytes above 127.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

const InitAction* INITSEQ_GetAction(int index)
{
    // Out-of-range indices, negative ones included, give nullptr rather than reading past the
    // table.
    return index >= 0 && index < INITSEQ_NUM_ACTIONS ? &kActions[static_cast<size_t>(index)] : nullptr;
}

int INITSEQ_FindAction(std::string_view name)
{
    // Linear, case-insensitive scan. The first match wins, and -1 means no action has that name.
    for (size_t i = 0; i < kActions.size(); ++i) {
        if (EqualNoCase(kActions[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

uint32_t INITSEQ_ClampParam(const ActionParam& param, uint32_t value)
{
    // Kind None passes any value through unchanged. Every other kind is forced into [minimum,
    // maximum]; for example, kDelay turns 70000 into 65535.
    if (param.kind == ParamKind::None) {
        return value;
    }
    return std::clamp(value, param.minimum, param.maximum);
}

std::string INITSEQ_ParamText(const ActionParam& param, uint32_t value)
{
    // Clamping first keeps a Named value inside its names table and makes the text match the value
    // INITSEQ_Run uses, which it clamps the same way.
    value = INITSEQ_ClampParam(param, value);
    char text[32];
    switch (param.kind) {
    case ParamKind::None: return {};
    case ParamKind::Index: std::snprintf(text, sizeof text, "#%u", value); return text;
    // hexPlaces pads with zeros: kData16 with 0x3A gives 0x003A.
    case ParamKind::Hex: std::snprintf(text, sizeof text, "0x%.*X", param.hexPlaces, value); return text;
    // For example, kCommand with 14 gives "14 (IDCODE)". An index past the names table gives an
    // empty string.
    case ParamKind::Named: return value < param.names.size() ? std::string(param.names[value]) : std::string();
    case ParamKind::Decimal: {
        std::string result = std::to_string(value);
        if (!param.unit.empty()) {
            std::string_view unit = param.unit;
            // The "(s)" suffix is dropped for one: kNumBits 1 gives "1 Bit", 5 gives "5 Bit(s)",
            // and kDelay 250 gives "250 ms".
            if (value == 1 && unit.ends_with("(s)")) {
                unit.remove_suffix(3);
            }
            result += ' ';
            result += unit;
        }
        return result;
    }
    }
    // Reached only for a kind value outside the listed enumerators.
    return {};
}
