/*
 * Describes each flash programming algorithm through a constant table indexed by algorithm number.
 * It also packs and unpacks the decimal configuration code that carries that number. Record
 * expands a table Row into a FlashAlgo on demand. ALGO_Get returns nothing for numbers outside the
 * table or rows marked absent. Entry 0, the custom RAMCode, takes its unit shift and some flags
 * from the description stored by ALGO_SetCustom until ALGO_ResetCustom clears it; that state has
 * its own mutex. The other functions build on ALGO_Get: whether a clock is needed, the program
 * unit size, and whether a chip organisation suits an algorithm.
 */
#include "project/FlashAlgo.h"

#include "platform/Text.h"

#include <algorithm>
#include <mutex>

namespace {

// Each flag sets one FlashAlgo boolean in Record: IE implicitErase, RS ramCodeErasesSectors, RC
// ramCodeErasesChip, X chunksCrossSectors, CK paramNeedsClock, RB imageRange.
enum Flag : unsigned { IE = 1, RS = 2, RC = 4, X = 8, CK = 16, RB = 32 };
// W_ALL marks an algorithm that accepts 8-, 16- and 32-bit organisation alike.
enum Width : unsigned { W8 = 1, W16 = 2, W32 = 4, W_ALL = W8 | W16 | W32 };

// One row as the table is written: program kinds / erase kinds, unit shift,
// flags, widths, workspace.
struct Row {
    // When false, ALGO_Get rejects the number.
    bool present;
    // Raw kinds that Params casts to AlgoParam without a range check.
    std::array<uint8_t, 3> program;
    std::array<uint8_t, 3> erase;
    // ALGO_ProgramUnit adds chips / 2 to this value and uses the sum as a power of two.
    uint32_t unitShift;
    unsigned flags;
    unsigned widths;
    uint32_t workspace;
};

// Fills table numbers that have no algorithm, such as 25.
constexpr Row kNone{false, {}, {}, 0, 0, 0, 0};

// The unit shift and the flags IE, RC and X of entry 0 come from the custom
// RAMCode's device description.
constexpr std::array<Row, ALGO_COUNT> kRows{{
    {true, {1, 3, 2}, {1, 3, 2}, 0, RS | RB, W_ALL, 288},              // 0 custom RAMCode
    {true, {1, 3, 0}, {1, 3, 0}, 2, RS | X | RB, W_ALL, 192},          // 1 CFI NOR, AMD
    {true, {1, 3, 1}, {1, 3, 1}, 2, RS | X | RB, W_ALL, 192},          // 2 CFI NOR, Intel
    {true, {1, 1, 1}, {2, 3, 1}, 3, RS | X | RB, W32, 192},            // 3 STR71x
    {true, {2, 5, 1}, {2, 5, 1}, 9, RS | CK, W32, 288},                // 4 LPC2000 IAP
    {true, {2, 8, 1}, {2, 8, 1}, 7, IE | RS | X | CK | RB, W32, 192},  // 5 SAM7, one controller
    {true, {1, 1, 1}, {3, 1, 1}, 9, RS | RC | X | RB, W16, 192},       // 6 ADuC7xxx
    {true, {1, 1, 1}, {3, 1, 1}, 9, RS | X | RB, W32, 192},            // 7 flash registers at 0x01FF4010
    {true, {2, 8, 1}, {2, 8, 1}, 8, IE | RS | X | CK | RB, W32, 192},  // 8 SAM7, two controllers
    {true, {1, 3, 9}, {1, 3, 9}, 2, RS | CK | RB, W32, 256},           // 9 TMS470
    {true, {1, 3, 1}, {1, 3, 1}, 5, RS | X | RB, W_ALL, 192},          // 10 CFI NOR, Intel extended
    {true, {3, 1, 1}, {3, 1, 1}, 2, RS | X | RB, W32, 192},            // 11 control register at 0x0111DE00
    {true, {3, 1, 9}, {3, 1, 9}, 2, RS | X | CK | RB, W32, 192},       // 12 MAC71xx
    {true, {3, 1, 1}, {3, 1, 1}, 2, RS | RB, W16, 192},                // 13 STR91x
    {true, {1, 3, 2}, {1, 3, 2}, 2, RS | RC | X | RB, W32, 192},       // 14 AMD-style command cycles
    {true, {1, 3, 9}, {1, 3, 9}, 9, RS | X | CK | RB, W32, 192},       // 15 controller at 0x20200000
    {true, {1, 3, 1}, {1, 3, 1}, 5, RS | RB, W_ALL, 192},              // 16 CFI NOR, AMD extended
    {true, {1, 3, 2}, {1, 3, 2}, 2, RS | RC | X | RB, W32, 192},       // 17 STM32F10x
    {true, {1, 3, 6}, {1, 3, 6}, 2, RS | RC | CK | RB, W32, 192},      // 18 Stellaris
    {true, {1, 3, 9}, {1, 3, 9}, 2, RS | RC | CK | RB, W32, 192},      // 19 ColdFire flash module
    {true, {1, 3, 2}, {1, 3, 2}, 7, RS | RC | RB, W32, 192},           // 20 flash registers at 0x05400004
    {true, {1, 3, 2}, {1, 3, 2}, 9, RS | RC | RB, W32, 192},           // 21 Cortex-M3, registers at 0x40040000
    {true, {2, 1, 0}, {2, 1, 0}, 8, IE | RS | RC | X | RB, W32, 192},  // 22 enhanced controller at 0xFFFFFF60
    {true, {2, 1, 0}, {2, 1, 0}, 9, IE | RS | RC | X | RB, W32, 192},  // 23 SAM9XE
    {true, {2, 5, 1}, {2, 5, 1}, 9, RS | CK, W32, 288},                // 24 LPC1xxx IAP
    kNone,                                                             // 25
    {true, {9, 1, 0}, {9, 1, 0}, 8, IE | RS | RC | X | RB, W32, 192},  // 26 SAM3U
    {true, {1, 3, 9}, {1, 3, 9}, 9, RS | X | CK | RB, W32, 192},       // 27 controller at 0x80102000
}};

constexpr std::array<AlgoParam, 3> Params(const std::array<uint8_t, 3>& kinds)
{
    return {static_cast<AlgoParam>(kinds[0]), static_cast<AlgoParam>(kinds[1]), static_cast<AlgoParam>(kinds[2])};
}

constexpr FlashAlgo Record(const Row& row)
{
    FlashAlgo algo;
    algo.programParams = Params(row.program);
    algo.eraseParams = Params(row.erase);
    algo.programUnitShift = row.unitShift;
    algo.implicitErase = (row.flags & IE) != 0;
    algo.ramCodeErasesSectors = (row.flags & RS) != 0;
    algo.ramCodeErasesChip = (row.flags & RC) != 0;
    algo.chunksCrossSectors = (row.flags & X) != 0;
    algo.paramNeedsClock = (row.flags & CK) != 0;
    algo.imageRange = (row.flags & RB) != 0;
    algo.supportsX8 = (row.widths & W8) != 0;
    algo.supportsX16 = (row.widths & W16) != 0;
    algo.supportsX32 = (row.widths & W32) != 0;
    algo.workspaceSize = row.workspace;
    return algo;
}

constexpr int kCustomAlgorithm = 0;

// Entry 0 as the last device description completed it.
std::mutex customLock;
// Empty until ALGO_SetCustom is called. While it is empty, entry 0 uses its table row: shift 0
// with only RS and RB set.
std::optional<AlgoDescription> customDescription;

bool NeedsClock(AlgoParam kind, bool paramNeedsClock)
{
    // The range test depends on the enumerators from ClockHz to ClockDiv666666 being declared in
    // order. A Calculated parameter needs a clock only when the algorithm's CK flag is set.
    return (kind >= AlgoParam::ClockHz && kind <= AlgoParam::ClockDiv666666)
           || (kind == AlgoParam::Calculated && paramNeedsClock);
}

}  // namespace

std::optional<FlashAlgo> ALGO_Get(int algorithm)
{
    if (algorithm < 0 || algorithm >= ALGO_COUNT || !kRows[static_cast<size_t>(algorithm)].present) {
        return std::nullopt;
    }
    FlashAlgo algo = Record(kRows[static_cast<size_t>(algorithm)]);
    // Only the unit shift and four flags are overridden. Parameter kinds, widths and workspace
    // size stay as in the table row.
    if (algorithm == kCustomAlgorithm) {
        std::lock_guard lock(customLock);
        if (customDescription) {
            algo.programUnitShift = customDescription->programUnitShift;
            algo.implicitErase = customDescription->implicitErase;
            algo.ramCodeErasesSectors = customDescription->ramCodeErasesSectors;
            algo.ramCodeErasesChip = customDescription->ramCodeErasesChip;
            algo.chunksCrossSectors = customDescription->chunksCrossSectors;
        }
    }
    return algo;
}

void ALGO_SetCustom(const AlgoDescription& description)
{
    std::lock_guard lock(customLock);
    customDescription = description;
}

void ALGO_ResetCustom()
{
    std::lock_guard lock(customLock);
    customDescription.reset();
}

uint32_t ALGO_EncodeConfig(const FlashConfig& config)
{
    // Each field occupies its own decimal digits only while it stays below its width: algorithm
    // below 100, chips below 10, chipBits below 100, variant below 10. Example: family 2,
    // algorithm 17, 1 chip, 16 bits, variant 0, little-endian gives 20000000 + 1700000 + 10000 +
    // 1600 = 21711600.
    return config.coreFamily * 10000000 + config.algorithm * 100000 + config.chips * 10000 + config.chipBits * 100
           + config.variant * 10 + (config.bigEndian ? 1 : 0);
}

FlashConfig ALGO_DecodeConfig(uint32_t configCode)
{
    // This reverses the encoding: 21711600 decodes to 2, 17, 1, 16, 0 and false. All digits above
    // the algorithm field go to coreFamily. bigEndian is true only when the last digit is 1.
    return {configCode / 10000000,  configCode / 100000 % 100, configCode / 10000 % 10,
            configCode / 100 % 100, configCode / 10 % 10,      configCode % 10 == 1};
}

int ALGO_NumberOf(uint32_t configCode)
{
    return static_cast<int>(ALGO_DecodeConfig(configCode).algorithm);
}

std::optional<FlashAlgo> ALGO_GetByCode(uint32_t configCode)
{
    return ALGO_Get(ALGO_NumberOf(configCode));
}

bool ALGO_NeedsClock(int algorithm)
{
    const std::optional<FlashAlgo> algo = ALGO_Get(algorithm);
    if (!algo) {
        return false;
    }
    const auto needs = [&algo](AlgoParam kind) { return NeedsClock(kind, algo->paramNeedsClock); };
    // True if any of the three program or three erase parameter kinds needs a clock. An unknown
    // algorithm needs none.
    return std::ranges::any_of(algo->programParams, needs) || std::ranges::any_of(algo->eraseParams, needs);
}

uint32_t ALGO_ProgramUnit(const FlashAlgo& algo, int chips)
{
    // The chip term uses integer division: 1 chip adds 0, 2 or 3 chips add 1, 4 chips add 2. With
    // shift 2 and two chips, the unit is 1 << 3 = 8 bytes.
    return uint32_t{1} << (algo.programUnitShift + static_cast<uint32_t>(chips / 2));
}

std::string ALGO_CheckOrganisation(int algorithm, uint32_t maxBits, uint32_t chips, uint32_t chipBits)
{
    // The device's width limit is checked before the algorithm is looked up.
    if (chipBits > maxBits) {
        return TEXT_Printf("The selected flash device does not support %d-bit mode !", static_cast<int>(chipBits));
    }
    const std::optional<FlashAlgo> algo = ALGO_Get(algorithm);
    if (!algo) {
        return "Selected flash device uses a unknown algo number !";
    }
    // Widths other than 8, 16 and 32 are never supported.
    const bool supported = (chipBits == 8 && algo->supportsX8) || (chipBits == 16 && algo->supportsX16)
                           || (chipBits == 32 && algo->supportsX32);
    if (!supported) {
        return TEXT_Printf("The selected flash device can not be used in %d-bit mode !", static_cast<int>(chipBits));
    }
    // Any number of 8-bit chips passes these checks.
    if (chipBits == 16 && chips > 2) {
        return "You can not use more than two 16-bit chips simultaneously !";
    }
    if (chipBits == 32 && chips > 1) {
        return "You can not use more than one 32-bit chip simultaneously !";
    }
    // An empty string means the organisation is accepted.
    return {};
}
