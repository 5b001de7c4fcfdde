// The dispatch rules on the fake probe: which path carries an operation,
// the unsupported texts, the parameter values and the automatic erase.
#include "FlashTest.h"

#include "datafile/MemArea.h"
#include "flash/Dispatch.h"
#include "project/FlashAlgo.h"

namespace {

using DispatchTest = FlashTest;

// Builds only the prefix of the message; callers match with starts_with because more text follows
// it.
std::string Unsupported(const char* operation, uint32_t code)
{
    return std::string(operation) + ": Unsupported flash type / bus width (" + std::to_string(code) + ").";
}

TEST_F(DispatchTest, AlgorithmsWithoutARecordReportEveryOperationUnsupported)
{
    t.sectors = {{0, 0x1000}};
    MemAreaPtr image = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_AddFilled(*image, 0, 8, 0), 0);
    // Config codes with no algorithm record, so every operation must fail before touching the
    // probe.
    for (uint32_t code : {2511600u, 2811600u}) {
        t.configCode = code;
        t.useRAM = false;
        uint32_t id = 0;
        struct Op {
            const char* text;
            std::function<int()> run;
        };
        // Both lock flag values report as "Lock sector".
        const Op ops[] = {
            {"Identify", [&] { return FLASH_Identify(t, 0, id); }},
            {"Erase sector", [&] { return FLASH_EraseSector(t, 0); }},
            {"Erase chip", [&] { return FLASH_EraseChip(t); }},
            {"Program", [&] { return FLASH_Program(t, *image); }},
            {"Lock sector", [&] { return FLASH_Lock(t, 0, false); }},
            {"Lock sector", [&] { return FLASH_Lock(t, 0, true); }},
            {"Unlock sector", [&] { return FLASH_Unlock(t, 0, true); }},
            {"Secure chip", [&] { return FLASH_Secure(t); }},
            {"Unsecure chip", [&] { return FLASH_Unsecure(t); }},
        };
        for (const Op& op : ops) {
            report.errors.clear();
            EXPECT_EQ(op.run(), -1) << op.text;
            ASSERT_EQ(report.errors.size(), 1u) << op.text;
            // Without RAM, the text is followed by a newline and further text.
            EXPECT_TRUE(report.errors[0].starts_with(Unsupported(op.text, code) + "\n")) << report.errors[0];
        }
        // Also with RAMCode allowed.
        report.errors.clear();
        // Allowing RAM does not change the outcome: Program still fails with the same prefix.
        t.useRAM = true;
        EXPECT_EQ(FLASH_Program(t, *image), -1);
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_TRUE(report.errors[0].starts_with(Unsupported("Program", code))) << report.errors[0];
    }
    // No memory write means no RAMCode image was downloaded for either code.
    EXPECT_TRUE(arm.calls("WriteMem").empty());
}

TEST_F(DispatchTest, McuFamiliesWithoutTheirImagesAnswerWithTheTexts)
{
    // STM32F10x: RAMCode erases sectors and the chip; no host handlers yet.
    t.configCode = 11713200;
    t.sectors = {{0x08000000, 0x400}};
    EXPECT_EQ(FLASH_EraseSector(t, 0), -1);
    EXPECT_EQ(report.errors, std::vector<std::string>{"No matching RAMCode found (11713200)"});
    report.errors.clear();
    EXPECT_EQ(FLASH_EraseChip(t), -1);
    EXPECT_EQ(report.errors, std::vector<std::string>{"No matching RAMCode found (11713200)"});
    report.errors.clear();
    // With RAM off, the same code falls back to the unsupported text instead of the missing-image
    // one.
    t.useRAM = false;
    EXPECT_EQ(FLASH_EraseSector(t, 0), -1);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_TRUE(report.errors[0].starts_with(Unsupported("Erase sector", 11713200)));
    // An error already logged is not followed by the missing-image text.
    t.useRAM = true;
    EXPECT_EQ(FLASH_EraseChip(t), -1);
    EXPECT_EQ(report.errors.size(), 1u);
    // None of the failures downloads anything.
    EXPECT_TRUE(arm.calls("WriteMem").empty());
}

TEST_F(DispatchTest, ParameterValues)
{
    t.base = 0x10000000;
    t.sectors = {{0x10000000, 0x2000}, {0x10002000, 0x2000}};
    t.clock = 48000000;
    struct Case {
        AlgoParam kind;
        uint32_t address;
        uint32_t value;
    };
    // 0x10003000 lies in the second sector, index 1; 0x10004000 is past the last sector, so
    // 0xFFFFFFFF; 0x0FFFFFFF is below the base, so start 0. The clock kinds give the quotient plus
    // one: 48000000/909 = 52805 gives 52806, /909090 = 52 gives 53, /666666 = 72 gives 73, /1000 =
    // 48000 gives 48001.
    const Case cases[] = {
        {AlgoParam::FlashBase, 0x10003000, 0x10000000},
        {AlgoParam::SectorIndex, 0x10003000, 1},
        {AlgoParam::SectorIndex, 0x10004000, 0xFFFFFFFF},
        {AlgoParam::SectorStart, 0x10003FFF, 0x10002000},
        {AlgoParam::SectorStart, 0x0FFFFFFF, 0},
        {AlgoParam::ClockHz, 0, 48000000},
        {AlgoParam::ClockDiv909, 0, 48000000 / 909 + 1},
        {AlgoParam::ClockDiv909090, 0, 53},
        {AlgoParam::ClockKHz, 0, 48001},
        {AlgoParam::ClockDiv666666, 0, 73},
        {AlgoParam::None, 0x10000000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FLASH_ParamValue(t, static_cast<int>(c.kind), c.address), c.value) << static_cast<int>(c.kind);
    }
    // Kind 9 without a parameter function.
    t.configCode = 2713200;
    EXPECT_EQ(FLASH_ParamValue(t, 9, 0x10000000), 0u);
}

TEST_F(DispatchTest, AutomaticEraseBeforeProgramming)
{
    struct Case {
        uint32_t code;
        bool erasesSectors;
        AutoEraseMode mode;
        AutoErase erase;
        bool skipBlankCheck;
    };
    // Without RAMCode sector erase, an affected-sectors request becomes a chip erase; on SAM7 it
    // becomes no erase and skips the blank check.
    const Case cases[] = {
        {111600, false, AutoEraseMode::AffectedSectors, AutoErase::Chip, false},
        {111600, true, AutoEraseMode::Chip, AutoErase::Chip, false},
        {111600, true, AutoEraseMode::SelectedSectors, AutoErase::SelectedSectors, false},
        {111600, true, AutoEraseMode::AffectedSectors, AutoErase::AffectedSectors, false},
        // SAM7: programming a page erases it.
        {513200, true, AutoEraseMode::AffectedSectors, AutoErase::Nothing, true},
        {513200, true, AutoEraseMode::SelectedSectors, AutoErase::SelectedSectors, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check shows that the call wrote it.
        bool skip = !c.skipBlankCheck;
        EXPECT_EQ(FLASH_AutoErase(c.code, c.erasesSectors, c.mode, skip), c.erase) << c.code;
        EXPECT_EQ(skip, c.skipBlankCheck) << c.code;
    }
}

TEST_F(DispatchTest, SlowModeProgramsWordsInTargetByteOrderWithMissingBytesErased)
{
    // The "flash" takes writes here, so every program reads back as written.
    t.configCode = 111600;
    t.useRAM = false;
    t.base = 0x10000;
    // RAM filled with 0xFF at the flash base, so missing bytes read as erased.
    arm.memory.addRam(0x10000, 0x10000, 0xFF);
    MemAreaPtr image = MEMAREA_Create();
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // Six bytes at the odd address 0x11001, covering the halfwords from 0x11000 to 0x11007: the
    // first gets 0xFF in its low byte (0x11FF), the last gets 0xFF in its high byte (0xFF66), in
    // little-endian order.
    ASSERT_EQ(MEMAREA_AddData(*image, 0x11001, bytes), 0);
    ASSERT_EQ(FLASH_Program(t, *image), 0) << testing::PrintToString(report.errors);
    for (const auto& [address, value] :
         {std::pair{0x11000, 0x11FF}, {0x11002, 0x3322}, {0x11004, 0x5544}, {0x11006, 0xFF66}}) {
        EXPECT_TRUE(arm.called("WriteU16", {address, value})) << std::hex << address;
    }
    // No halfword outside the data's span is written, on either side.
    EXPECT_FALSE(arm.called("WriteU16", {0x11008}));
    EXPECT_FALSE(arm.called("WriteU16", {0x10FFE}));
}

}  // namespace
