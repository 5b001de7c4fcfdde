/*
 * Pins down the flash algorithm table and the configuration code around it: the fields of selected
 * records, the customisable entry 0, which numbers have records, the clock need and the
 * programming unit. It also covers the decimal packing of a flash configuration and the check of a
 * chip organisation against device and algorithm. Expected builds a full record from short flag
 * and width strings so each row reads as one line. ALGO_SetCustom changes shared state, so the
 * test that uses it restores entry 0 with ALGO_ResetCustom before it ends.
 */
#include "project/FlashAlgo.h"

#include <gtest/gtest.h>

namespace {

using P = AlgoParam;

// Flags and widths are padded with spaces and slashes so each token matches whole. 'RS X RB'
// becomes ' RS X RB ', which sets ramCodeErasesSectors, chunksCrossSectors and imageRange and
// leaves the other flags false. Fields not set here keep the FlashAlgo defaults.
FlashAlgo Expected(std::array<P, 3> program, std::array<P, 3> erase, uint32_t shift, const char* flags,
                   const char* widths, uint32_t workspace)
{
    const std::string f = std::string(" ") + flags + " ";
    const std::string w = std::string("/") + widths + "/";
    FlashAlgo algo;
    algo.programParams = program;
    algo.eraseParams = erase;
    algo.programUnitShift = shift;
    algo.implicitErase = f.find(" IE ") != std::string::npos;
    algo.ramCodeErasesSectors = f.find(" RS ") != std::string::npos;
    algo.ramCodeErasesChip = f.find(" RC ") != std::string::npos;
    algo.chunksCrossSectors = f.find(" X ") != std::string::npos;
    algo.paramNeedsClock = f.find(" CK ") != std::string::npos;
    algo.imageRange = f.find(" RB ") != std::string::npos;
    algo.supportsX8 = w.find("/8/") != std::string::npos;
    algo.supportsX16 = w.find("/16/") != std::string::npos;
    algo.supportsX32 = w.find("/32/") != std::string::npos;
    algo.workspaceSize = workspace;
    return algo;
}

TEST(AlgorithmTable, RowsAsTheTableGivesThem)
{
    using enum AlgoParam;
    const std::pair<int, FlashAlgo> rows[] = {
        {0, Expected({FlashBase, SectorStart, SectorIndex}, {FlashBase, SectorStart, SectorIndex}, 0, "RS RB",
                     "8/16/32", 288)},
        {1, Expected({FlashBase, SectorStart, None}, {FlashBase, SectorStart, None}, 2, "RS X RB", "8/16/32", 192)},
        {3,
         Expected({FlashBase, FlashBase, FlashBase}, {SectorIndex, SectorStart, FlashBase}, 3, "RS X RB", "32", 192)},
        {4,
         Expected({SectorIndex, ClockDiv909, FlashBase}, {SectorIndex, ClockDiv909, FlashBase}, 9, "RS CK", "32", 288)},
        {6,
         Expected({FlashBase, FlashBase, FlashBase}, {SectorStart, FlashBase, FlashBase}, 9, "RS RC X RB", "16", 192)},
        {9, Expected({FlashBase, SectorStart, Calculated}, {FlashBase, SectorStart, Calculated}, 2, "RS CK RB", "32",
                     256)},
        {18, Expected({FlashBase, SectorStart, ClockDiv909090}, {FlashBase, SectorStart, ClockDiv909090}, 2,
                      "RS RC CK RB", "32", 192)},
        {22, Expected({SectorIndex, FlashBase, None}, {SectorIndex, FlashBase, None}, 8, "IE RS RC X RB", "32", 192)},
        {26, Expected({Calculated, FlashBase, None}, {Calculated, FlashBase, None}, 8, "IE RS RC X RB", "32", 192)},
        {27, Expected({FlashBase, SectorStart, Calculated}, {FlashBase, SectorStart, Calculated}, 9, "RS X CK RB", "32",
                      192)},
    };
    for (const auto& [number, expected] : rows) {
        // Each listed number must have a record that equals the hand-built one in every field.
        const std::optional<FlashAlgo> algo = ALGO_Get(number);
        ASSERT_TRUE(algo) << number;
        EXPECT_EQ(*algo, expected) << number;
    }
}

TEST(AlgorithmTable, EntryZeroTakesADeviceDescription)
{
    const FlashAlgo defaults = *ALGO_Get(0);
    // Only the five named fields change; the parameter sources, widths and workspace of entry 0
    // stay as before.
    ALGO_SetCustom({.programUnitShift = 5,
                    .implicitErase = true,
                    .ramCodeErasesSectors = false,
                    .ramCodeErasesChip = true,
                    .chunksCrossSectors = true});
    FlashAlgo described = defaults;
    described.programUnitShift = 5;
    described.implicitErase = true;
    described.ramCodeErasesSectors = false;
    described.ramCodeErasesChip = true;
    described.chunksCrossSectors = true;
    EXPECT_EQ(*ALGO_Get(0), described);
    // 10011600 carries algorithm 0 in its hundred-thousands (10011600 / 100000 = 100, and 100 %
    // 100 = 0), so the code also reaches the custom entry.
    EXPECT_EQ(*ALGO_GetByCode(10011600), described);
    // Shift 5 gives 32 bytes per chip, and two chips double it to 64.
    EXPECT_EQ(ALGO_ProgramUnit(*ALGO_Get(0), 2), 64u);
    // Customising entry 0 leaves the other records untouched.
    EXPECT_EQ(*ALGO_Get(1),
              Expected({AlgoParam::FlashBase, AlgoParam::SectorStart, AlgoParam::None},
                       {AlgoParam::FlashBase, AlgoParam::SectorStart, AlgoParam::None}, 2, "RS X RB", "8/16/32", 192));
    ALGO_ResetCustom();
    EXPECT_EQ(*ALGO_Get(0), defaults);
}

TEST(AlgorithmTable, NumbersWithoutARecord)
{
    // 25, numbers from 28 up and negatives have no record. The second loop shows that 25 is the
    // only gap below ALGO_COUNT.
    for (int number : {25, 28, 99, -1})
        EXPECT_FALSE(ALGO_Get(number)) << number;
    for (int number = 0; number < ALGO_COUNT; ++number)
        EXPECT_EQ(ALGO_Get(number).has_value(), number != 25) << number;
    // The algorithm sits in the hundred-thousands of the configuration code.
    EXPECT_EQ(ALGO_NumberOf(21913201), 19);
    // 111600 / 100000 = 1 gives algorithm 1. 11813200 gives 118 and keeps 18, and 2513200 lands on
    // 25, which has no record.
    EXPECT_EQ(ALGO_NumberOf(111600), 1);
    EXPECT_EQ(ALGO_GetByCode(11813200), ALGO_Get(18));
    EXPECT_FALSE(ALGO_GetByCode(2513200));
}

TEST(AlgorithmTable, NeedsClock)
{
    // A number needs the clock when a parameter source divides the clock or its calculated
    // parameter uses it; numbers without a record answer false.
    const std::pair<int, bool> cases[] = {
        {1, false},   // base and sector values only
        {4, true},    // clock / 909 + 1
        {5, true},    // clock / 666 666 + 1
        {9, true},    // calculated, and the parameter function needs the clock
        {18, true},   // clock / 909 090 + 1
        {26, false},  // calculated, but the parameter function does without the clock
        {25, false},  // no record
        {28, false},
    };
    for (const auto& [number, needs] : cases)
        EXPECT_EQ(ALGO_NeedsClock(number), needs) << number;
}

TEST(AlgorithmTable, ProgrammingUnitGrowsWithTheChips)
{
    // The unit is 1 << shift bytes for one chip and doubles with each doubling of the chip count.
    // Shift 2 gives 4, 8 and 16 bytes, and the shift 9 of algorithm 4 gives 512.
    const FlashAlgo amd = *ALGO_Get(1);
    EXPECT_EQ(ALGO_ProgramUnit(amd, 1), 4u);
    EXPECT_EQ(ALGO_ProgramUnit(amd, 2), 8u);  // two x16 chips: shift 2 + 1
    EXPECT_EQ(ALGO_ProgramUnit(amd, 4), 16u);
    EXPECT_EQ(ALGO_ProgramUnit(*ALGO_Get(4), 1), 512u);
}

TEST(ConfigurationCode, EncodesAndDecodesEveryField)
{
    // The code is decimal: core kind × 10^7 + algorithm × 10^5 + chips × 10^4 + bits per chip ×
    // 100 + variant × 10 + endian flag. For 21913201 that is 20000000 + 1900000 + 10000 + 3200 + 0
    // + 1.
    const std::pair<uint32_t, FlashConfig> cases[] = {
        {111600, {0, 1, 1, 16, 0, false}},    // ARM7/9, algorithm 1, one x16 chip
        {21913201, {2, 19, 1, 32, 0, true}},  // ColdFire, algorithm 19, one x32 chip, big-endian
        {11621611, {1, 16, 2, 16, 1, true}},  // Cortex-M, two x16 chips, variant 1
        {2740800, {0, 27, 4, 8, 0, false}},   // four x8 chips
    };
    for (const auto& [code, config] : cases) {
        EXPECT_EQ(ALGO_EncodeConfig(config), code);
        EXPECT_EQ(ALGO_DecodeConfig(code), config) << code;
    }
    // ALGO_Label keeps all digits above the ten-thousands, core kind and algorithm together:
    // 10713200 / 100000 = 107.
    EXPECT_EQ(ALGO_Label(111600), 1u);
    EXPECT_EQ(ALGO_Label(10713200), 107u);
    EXPECT_EQ(ALGO_NumberOf(21913201), 19);
}

TEST(OrganisationCheck, RefusesWhatTheDeviceOrTheAlgorithmCannotDo)
{
    struct Case {
        int algorithm;
        uint32_t maxBits, chips, chipBits;
        const char* message;
    };
    // An empty message means the organisation is accepted. A chip width can fail against the
    // device's maximum or against the algorithm, and chip counts are limited to two 16-bit chips
    // or one 32-bit chip, while four 8-bit chips pass.
    const Case cases[] = {
        {1, 16, 1, 16, ""},
        {1, 16, 2, 16, ""},
        {1, 8, 1, 16, "The selected flash device does not support 16-bit mode !"},
        {3, 32, 1, 16, "The selected flash device can not be used in 16-bit mode !"},
        {6, 32, 1, 8, "The selected flash device can not be used in 8-bit mode !"},
        {13, 32, 1, 32, "The selected flash device can not be used in 32-bit mode !"},
        {18, 32, 1, 8, "The selected flash device can not be used in 8-bit mode !"},
        {17, 32, 1, 16, "The selected flash device can not be used in 16-bit mode !"},
        {1, 16, 4, 16, "You can not use more than two 16-bit chips simultaneously !"},
        {1, 32, 2, 32, "You can not use more than one 32-bit chip simultaneously !"},
        {1, 8, 4, 8, ""},
        {25, 16, 1, 16, "Selected flash device uses a unknown algo number !"},
        {28, 16, 1, 16, "Selected flash device uses a unknown algo number !"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ALGO_CheckOrganisation(c.algorithm, c.maxBits, c.chips, c.chipBits), c.message)
            << c.algorithm << " " << c.chips << "x" << c.chipBits;
}

}  // namespace
