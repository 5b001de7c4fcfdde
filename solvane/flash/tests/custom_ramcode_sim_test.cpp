// Custom RAMCode on simulated boards: the tests' own image with a device
// description drives the x16 AMD flash of the CFI board; and the frame of
// every core kind runs its CRC and blank check through the runner.
#include "FlashSimTest.h"

#include "datafile/Crc32.h"
#include "datafile/MemArea.h"
#include "flash/CustomRamCode.h"
#include "flash/Dispatch.h"
#include "platform/Text.h"
#include "project/FlashAlgo.h"
#include "project/FlashBank.h"
#include "project/Project.h"

#include <algorithm>
#include <random>

namespace {

constexpr uint32_t kRam = 0x00300000;
constexpr uint32_t kRamSize = 0x20000;
constexpr uint32_t kFlashBase = 0x21000000;  // the Am29LV160DB on a 16-bit bus

std::vector<uint8_t> RandomBytes(uint32_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

class CustomRamCodeSimTest : public FlashSimTest {
protected:
    void SetUp() override
    {
        FlashSimTest::SetUp();
        StartBoard(std::string(FLASH_TEST_BOARDS) + "/CFI_ARM926.json", 50000012, false);
        ASSERT_EQ(Exec("SimFault TimeScale amd16 100"), "");
        ASSERT_EQ(PROJECT_New((dir / "custom.solvane").c_str()), 0);
        ProjectCPU cpu = PROJECT_GetCPU();
        cpu.UseRAM = 1;
        cpu.RAMAddr = kRam;
        cpu.RAMSize = kRamSize;
        PROJECT_SetCPU(cpu);
        ProjectFlash flash = PROJECT_GetFlash();
        flash.DeviceIndex = 0;
        flash.BaseAddr = kFlashBase;
        flash.OrgNumBits = 16;
        flash.OrgNumChips = 1;
        flash.UseCustomRAMCode = 1;
        flash.CustomRAMCode = FLASH_TEST_RAMCODE "/custom_amd16.hex";
        PROJECT_SetFlash(flash);
    }

    void TearDown() override
    {
        PROJECT_Close();
        ALGO_ResetCustom();
        FLASHLIST_ResetAuto();
        FLASHLIST_ClearSectors(0);
        FlashSimTest::TearDown();
    }

    // The project's flash target as the program builds it after a connect.
    FlashTarget Target()
    {
        FlashTarget t = FLASH_TargetFromProject();
        t.report = &report;
        t.configCode = BANK_GetConfigCode();
        t.timeouts = {60000, 60000, 60000, 60000};
        return t;
    }
};

TEST_F(CustomRamCodeSimTest, DescriptionBecomesTheBankAndItsRoutinesEraseAndProgram)
{
    FlashTarget described = Target();
    EXPECT_EQ(described.configCode, 11600u);  // algorithm 0 before any description
    ASSERT_EQ(CUSTOM_ReadDescription(described), 0) << testing::PrintToString(Errors());
    EXPECT_NE(std::ranges::find(report.lines, "Found flash device with 4 block regions"), report.lines.end());
    EXPECT_NE(std::ranges::find(report.lines, "31 sectors with 64 KB"), report.lines.end());

    // The regions of the image's description, as the board's chip has them.
    const FlashBank bank = BANK_Get();
    ASSERT_EQ(bank.count(), 35);
    const std::pair<int, BankSector> expected[] = {
        {0, {kFlashBase, 0x4000}},
        {1, {kFlashBase + 0x4000, 0x2000}},
        {2, {kFlashBase + 0x6000, 0x2000}},
        {3, {kFlashBase + 0x8000, 0x8000}},
        {4, {kFlashBase + 0x10000, 0x10000}},
        {34, {kFlashBase + 0x1F0000, 0x10000}},
    };
    for (const auto& [i, sector] : expected) {
        EXPECT_EQ((BankSector{bank.sectorAddr(i), bank.sectorSize(i)}), sector) << i;
    }
    const FlashDevice device = *FLASHLIST_Get(0);
    EXPECT_EQ(device.algorithm, 0);
    EXPECT_EQ(device.sectorErase, 1);
    EXPECT_EQ(device.chipEraseOneStep, 0);
    const FlashAlgo algo = *ALGO_Get(0);
    EXPECT_EQ(algo.programUnitShift, 2u);
    EXPECT_TRUE(algo.ramCodeErasesSectors);
    EXPECT_FALSE(algo.ramCodeErasesChip);
    EXPECT_TRUE(algo.chunksCrossSectors);

    // Program across the first sectors through the image, erase one of them
    // again; each checked by reading the flash over the probe.
    FlashTarget t = Target();
    ASSERT_EQ(t.sectors.size(), 35u);
    for (int sector = 0; sector < 3; ++sector) {
        ASSERT_EQ(FLASH_EraseSector(t, sector), 0) << testing::PrintToString(Errors());
    }
    const std::vector<uint8_t> data = RandomBytes(0x7000, 17);
    MemAreaPtr image = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_AddData(*image, kFlashBase + 0x800, data), 0);
    ASSERT_EQ(FLASH_Program(t, *image), 0) << testing::PrintToString(Errors());
    std::vector<uint8_t> flash(data.size());
    ASSERT_GE(TARGET_Api().ReadMem(kFlashBase + 0x800, static_cast<uint32_t>(flash.size()), flash.data()), 0);
    EXPECT_EQ(flash, data);

    ASSERT_EQ(FLASH_EraseSector(t, 1), 0) << testing::PrintToString(Errors());
    flash.resize(0x8000);
    ASSERT_GE(TARGET_Api().ReadMem(kFlashBase, 0x8000, flash.data()), 0);
    for (uint32_t i = 0; i < 0x8000; ++i) {
        const bool inSector1 = i >= 0x4000 && i < 0x6000;
        const uint8_t value = inSector1 || i < 0x800 || i >= 0x7800 ? 0xFF : data[i - 0x800];
        ASSERT_EQ(flash[i], value) << std::hex << "at 0x" << i;
    }
    EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(CustomRamCodeSimTest, UnsupportedFileFailsTheDescriptionAndLeavesNoSectors)
{
    ASSERT_EQ(FLASHLIST_AddSector(0, 0, 0x10000), 0);  // as an earlier detection left it
    ProjectFlash flash = PROJECT_GetFlash();
    flash.CustomRAMCode = (dir / "custom.elf").string();
    PROJECT_SetFlash(flash);
    FlashTarget t = Target();
    EXPECT_EQ(CUSTOM_ReadDescription(t), -1);
    EXPECT_EQ(report.errors, std::vector<std::string>{"Unsupported file type (*.elf)"});
    EXPECT_EQ(FLASHLIST_GetNumSectors(0), 0);
    EXPECT_FALSE(RAMCODE_IsPrepared());
}

// The frame of a core kind with no family, handed in as a custom RAMCode.
struct FrameCase {
    const char* board;
    uint32_t serial;
    uint32_t configCode;  // algorithm 0 on the core kind
    uint32_t ram;
    uint32_t ramSize;
    const char* image;
};

const FrameCase kFrames[] = {
    {"CortexM0.json", 50000006, 10013200, 0x20000000, 0x2000, "ramcode_frame_cortexm.bin"},
    {"ColdFire.json", 50000007, 20013201, 0x20000000, 0x10000, "ramcode_frame_coldfire.bin"},
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.board;
}

class FrameSimTest : public FlashSimTest, public testing::WithParamInterface<FrameCase> {};

TEST_P(FrameSimTest, CrcAndBlankCheckOfTheCoreKindsFrame)
{
    const FrameCase& c = GetParam();
    StartBoard(c.board, c.serial, c.configCode % 10 == 1);
    FlashTarget t;
    t.api = &TARGET_Api();
    t.report = &report;
    t.configCode = c.configCode;
    t.useRAM = true;
    t.ramAddr = c.ram;
    t.ramSize = c.ramSize;
    t.timeouts = {60000, 60000, 60000, 60000};
    t.customRamCode = std::string(FLASH_TEST_RAMCODE) + "/" + c.image;
    ASSERT_TRUE(RAMCODE_Prepare(t)) << testing::PrintToString(Errors());
    // The RAM check answered for all of the RAM behind the first block.
    EXPECT_NE(std::ranges::find(report.lines, "RAM tested O.K."), report.lines.end());
    EXPECT_EQ(
        std::ranges::count_if(report.lines, [](const std::string& l) { return l.starts_with("RAM check found"); }), 0);

    // Data behind the buffer offset, where the image and its stack stay out.
    const uint32_t area = c.ram + c.ramSize / 2;
    const std::vector<uint8_t> data = RandomBytes(0x800 + 3, c.configCode);
    ASSERT_GE(t.api->WriteMem(area, static_cast<uint32_t>(data.size()), data.data()), 0);
    uint32_t crc = 0x89ABCDEF;
    ASSERT_EQ(RAMCODE_Crc(t, area, static_cast<uint32_t>(data.size()), crc), 0) << testing::PrintToString(Errors());
    EXPECT_EQ(crc, CRC32_Update(data, 0x89ABCDEF));

    std::vector<uint8_t> blank(0x400, 0xFF);
    blank[0x2F0] = 0x5A;
    ASSERT_GE(t.api->WriteMem(area, static_cast<uint32_t>(blank.size()), blank.data()), 0);
    BlankCheckResult result;
    ASSERT_EQ(RAMCODE_BlankCheck(t, area, 0x2F0, result), 0) << testing::PrintToString(Errors());
    EXPECT_TRUE(result.blank);
    ASSERT_EQ(RAMCODE_BlankCheck(t, area, 0x400, result), 0) << testing::PrintToString(Errors());
    EXPECT_FALSE(result.blank);
    EXPECT_EQ(result.addr, area + 0x2F0);
    EXPECT_EQ(result.value, BYTEORDER_Load32(&blank[0x2F0], c.configCode % 10 == 1));  // as the core reads it
    EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

std::string CoreKindName(const testing::TestParamInfo<FrameCase>& c)
{
    return c.param.configCode / 10000000 == 1 ? "CortexM" : "ColdFire";
}

INSTANTIATE_TEST_SUITE_P(CoreKinds, FrameSimTest, testing::ValuesIn(kFrames), CoreKindName);

}  // namespace
