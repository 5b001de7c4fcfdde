// The flash layer's side of the algorithm table: one row per algorithm
// number with its handlers; the built-in RAMCode images by configuration code.
#include "ErrorTexts.h"
#include "flash/AlgoHandlers.h"
#include "flash/CustomRamCode.h"
#include "project/FlashAlgo.h"

#include "../families/cfi/src/CfiHandlers.h"

#include <algorithm>
#include <array>

namespace {

struct BuiltinRamCode {
    uint32_t configCode;
    std::span<const uint8_t> image;
};
#include "RamCodeImages.inc"

// Families whose handlers and images arrive with their own work: only their
// error texts are here, so their operations report the unsupported texts.
constexpr FlashHandlers kNone = {};
// The custom RAMCode brings its image; the device is what it describes.
constexpr FlashHandlers kCustom = {.GetRAMCode = CUSTOM_ReadRamCode};
constexpr FlashHandlers kStr71x = {.ErrorText = ERRTEXT_Str71x};
constexpr FlashHandlers kLpcIap = {.ErrorText = ERRTEXT_LpcIap};
constexpr FlashHandlers kSam7 = {.ErrorText = ERRTEXT_Sam7};
constexpr FlashHandlers kAduC = {.ErrorText = ERRTEXT_AduC};
constexpr FlashHandlers kTms470 = {.ErrorText = ERRTEXT_Tms470};
constexpr FlashHandlers kStr91x = {.ErrorText = ERRTEXT_Str91x};
constexpr FlashHandlers kEnhanced = {.ErrorText = ERRTEXT_EnhancedController};

const std::array<const FlashHandlers*, ALGO_COUNT> kRows = {
    &kCustom,         // 0 custom RAMCode
    &kAmdHandlers,    // 1 CFI AMD
    &kIntelHandlers,  // 2 CFI Intel
    &kStr71x,         // 3
    &kLpcIap,         // 4
    &kSam7,           // 5
    &kAduC,           // 6
    &kNone,           // 7
    &kSam7,           // 8
    &kTms470,         // 9
    &kIntelHandlers,  // 10 CFI Intel (Extended)
    &kNone,           // 11
    &kNone,           // 12
    &kStr91x,         // 13
    &kNone,           // 14
    &kNone,           // 15
    &kAmdHandlers,    // 16 CFI AMD (Extended)
    &kNone,           // 17
    &kNone,           // 18
    &kNone,           // 19
    &kNone,           // 20
    &kNone,           // 21
    &kEnhanced,       // 22
    &kEnhanced,       // 23
    &kLpcIap,         // 24
    nullptr,          // 25 has no record
    &kEnhanced,       // 26
    &kNone,           // 27
};

}  // namespace

const FlashHandlers* FLASH_GetHandlers(int algorithm)
{
    if (algorithm < 0 || algorithm >= ALGO_COUNT) {
        return nullptr;
    }
    return kRows[static_cast<size_t>(algorithm)];
}

const FlashHandlers* FLASH_GetHandlersByCode(uint32_t configCode)
{
    return FLASH_GetHandlers(ALGO_NumberOf(configCode));
}

std::span<const uint8_t> FLASH_FindBuiltinRamCode(uint32_t configCode)
{
    const auto* found = std::ranges::find(kBuiltinRamCodes, configCode, &BuiltinRamCode::configCode);
    return found == std::end(kBuiltinRamCodes) ? std::span<const uint8_t>() : found->image;
}
