// Custom RAMCode on the fake probe: the file by its extension, the size
// limits, the description protocol and the sectors of the regions.
#include "FlashTest.h"

#include "datafile/DataFormats.h"
#include "datafile/MemArea.h"
#include "flash/CustomRamCode.h"
#include "project/DeviceLists.h"
#include "project/FlashAlgo.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Each test's SetUp puts this code on the fixture's target, so every read and description below
// runs with it.
constexpr uint32_t kCustomCode = 11600;  // ARM7/ARM9, algorithm 0, one x16 chip

// Reads the file whole through stream iterators; a missing file gives an empty vector, which the
// caller's ASSERT_FALSE turns into a failure.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CustomRamCodeTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        t.configCode = kCustomCode;
    }

    // A description stores into the custom algorithm, the automatic device list and the sectors of
    // bank 0, so these are reset before the base teardown or the next test would start with them.
    void TearDown() override
    {
        ALGO_ResetCustom();
        FLASHLIST_ResetAuto();
        FLASHLIST_ClearSectors(0);
        FlashTest::TearDown();
    }

    // The tests' custom RAMCode file of one format under another name.
    std::string Copy(const char* built, const std::string& name)
    {
        const std::filesystem::path path = dir / name;
        // copy_file with default options fails if the target already exists, so each name used
        // within one test must be distinct.
        std::filesystem::copy_file(std::filesystem::path(FLASH_TEST_RAMCODE) / built, path);
        return path.string();
    }

    std::string WriteBinary(const std::string& name, uint32_t size)
    {
        const std::filesystem::path path = dir / name;
        // One repeated byte value, so only the size of the file matters; a size of 0 writes an
        // empty file.
        std::ofstream(path, std::ios::binary) << std::string(size, '\x46');
        return path.string();
    }
};

TEST_F(CustomRamCodeTest, ReadsTheFileByItsExtensionWhateverItsCase)
{
    const std::vector<uint8_t> expected = ReadAll(std::filesystem::path(FLASH_TEST_RAMCODE) / "custom_amd16.bin");
    ASSERT_FALSE(expected.empty());
    // Three built formats under six names, with the extensions in mixed case; every one must give
    // the same bytes as the .bin build.
    const std::pair<const char*, const char*> files[] = {
        {"custom_amd16.hex", "a.hex"},   {"custom_amd16.hex", "b.HEX"},  {"custom_amd16.srec", "c.mot"},
        {"custom_amd16.srec", "d.SRec"}, {"custom_amd16.srec", "e.s19"}, {"custom_amd16.bin", "f.BIN"},
    };
    for (const auto& [built, name] : files) {
        // Cleared for each file, so the exact comparison below sees only this read's two lines.
        report.lines.clear();
        t.customRamCode = Copy(built, name);
        const std::span<const uint8_t> image = CUSTOM_ReadRamCode(t);
        EXPECT_TRUE(std::ranges::equal(image, expected)) << name;
        EXPECT_EQ(report.lines, (std::vector<std::string>{"Reading custom RAMCode file [" + t.customRamCode + "] ...",
                                                          "Custom RAMCode file read successfully ("
                                                              + std::to_string(expected.size()) + " bytes, 1 range)"}))
            << name;
    }
    EXPECT_TRUE(report.errors.empty()) << testing::PrintToString(report.errors);
}

TEST_F(CustomRamCodeTest, RangesMakeOneImageWithTheGapsErased)
{
    // Two ranges with a 12-byte hole between them, from 0x20000004 up to 0x20000010.
    MemAreaPtr file = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_AddData(*file, 0x20000000, std::vector<uint8_t>{1, 2, 3, 4}), 0);
    ASSERT_EQ(MEMAREA_AddData(*file, 0x20000010, std::vector<uint8_t>{5, 6}), 0);
    std::string error;
    t.customRamCode = (dir / "two.hex").string();
    ASSERT_EQ(HEX_Write(*file, t.customRamCode, error), 0) << error;
    const std::span<const uint8_t> image = CUSTOM_ReadRamCode(t);
    // The image runs from the first range's start to the last one's end, 0x12 bytes, with the hole
    // filled with 0xFF, while the report counts only the 6 data bytes.
    std::vector<uint8_t> expected(0x12, 0xFF);
    std::ranges::copy(std::vector<uint8_t>{1, 2, 3, 4}, expected.begin());
    expected[0x10] = 5;
    expected[0x11] = 6;
    EXPECT_TRUE(std::ranges::equal(image, expected));
    EXPECT_EQ(report.lines.back(), "Custom RAMCode file read successfully (6 bytes, 2 ranges)");
}

TEST_F(CustomRamCodeTest, FilesThatGiveNoImage)
{
    const std::string broken = (dir / "broken.hex").string();
    // A record line cut short, so the reader itself fails and supplies the message.
    std::ofstream(broken) << ":10000000\n";
    // Each case must give exactly one error; 0x4001 bytes is over the 16 KB buffer, while 2049
    // fits the buffer but not the 2048-byte RAMCode limit.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Failed to read custom RAMCode file. No filename specified."},
        {(dir / "ramcode.elf").string(), "Unsupported file type (*.elf)"},
        {(dir / "ramcode.s").string(), "Unsupported file type (*.s)"},
        {(dir / "ramcode").string(), "Unsupported file type (*)"},
        {WriteBinary("large.bin", 0x4001),
         "RAMCode exceeds buffer size. Maximum allowed size for custom RAMCodes is 16 KB."},
        {WriteBinary("over.bin", 2049),
         "Custom RAMCode is too large (2049 bytes). A RAMCode may take at most 2048 bytes."},
        {WriteBinary("empty.bin", 0), "Failed to read custom RAMCode file"},
    };
    for (const auto& [path, text] : cases) {
        report.errors.clear();
        t.customRamCode = path;
        EXPECT_TRUE(CUSTOM_ReadRamCode(t).empty()) << path;
        EXPECT_EQ(report.errors, std::vector<std::string>{text}) << path;
    }
    // A reader's own text.
    report.errors.clear();
    t.customRamCode = broken;
    EXPECT_TRUE(CUSTOM_ReadRamCode(t).empty());
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_TRUE(report.errors[0].starts_with("Error in line 1: ")) << report.errors[0];

    // A whole 2 KB image is one the runner can load.
    t.customRamCode = WriteBinary("full.bin", 2048);
    EXPECT_EQ(CUSTOM_ReadRamCode(t).size(), 2048u);

    // The preparation reports the file's error and no other.
    report.errors.clear();
    t.customRamCode = (dir / "ramcode.elf").string();
    // Preparation stops at the file error, and entries staying empty shows that no routine was
    // run.
    EXPECT_FALSE(RAMCODE_Prepare(t));
    EXPECT_EQ(report.errors, std::vector<std::string>{"Unsupported file type (*.elf)"});
    EXPECT_TRUE(entries.empty());
}

TEST_F(CustomRamCodeTest, SectorsOfTheRegions)
{
    struct Case {
        std::vector<ramcode_block_region> regions;
        std::vector<FlashSector> sectors;
    };
    // In the second case the first region ends at 0x2000; the next starts at 0, below that, so its
    // two 0x800 sectors continue at 0x2000 and 0x2800, and the zero-count region adds nothing.
    const Case cases[] = {
        // A region that starts beyond the last one's end leaves a gap.
        {{{0, 8, 0x2000}, {0x10000, 2, 0x10000}},
         {{0x0000, 0x2000},
          {0x2000, 0x2000},
          {0x4000, 0x2000},
          {0x6000, 0x2000},
          {0x8000, 0x2000},
          {0xA000, 0x2000},
          {0xC000, 0x2000},
          {0xE000, 0x2000},
          {0x10000, 0x10000},
          {0x20000, 0x10000}}},
        // One that starts earlier follows the previous one; no sectors, no room.
        {{{0x1000, 1, 0x1000}, {0, 2, 0x800}, {0x8000, 0, 0x4000}},
         {{0x1000, 0x1000}, {0x2000, 0x800}, {0x2800, 0x800}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CUSTOM_SectorsOf(c.regions), c.sectors);
    }
    // Regions of more sectors than a bank holds end one beyond, which the
    // device list refuses.
    const ramcode_block_region huge[] = {{0, 0xFFFFFFFF, 0x100}};
    // The generation stops one sector past the limit instead of expanding 0xFFFFFFFF sectors.
    EXPECT_EQ(CUSTOM_SectorsOf(huge).size(), static_cast<size_t>(FLASH_MAX_SECTORS) + 1);
}

TEST_F(CustomRamCodeTest, DescriptionThroughTheDescribeEntry)
{
    t.customRamCode = FLASH_TEST_RAMCODE "/custom_amd16.bin";
    // The routine answers with a header at offset 0x700 and two regions at
    // 0x708, little-endian.
    const std::vector<uint8_t> header = {3, 1, 1, 1, 0, 0};
    // Each region is 12 bytes of start, count and size: {0, 8, 0x2000} and {0x10000, 2, 0x10000};
    // the header bytes, in the struct's field order, give shift 3, implicit erase, sector and chip
    // erase, and no chunk crossing, as checked below.
    const std::vector<uint8_t> regions = {0x00, 0x00, 0x00, 0x00, 8, 0, 0, 0, 0x00, 0x20, 0x00, 0x00,
                                          0x00, 0x00, 0x01, 0x00, 2, 0, 0, 0, 0x00, 0x00, 0x01, 0x00};
    // Captured by reference, so setting it to 0 later changes what the routine answers.
    uint32_t count = 2;
    // Only entry 2 answers: R0 holds the region count, and R1 and R2 the header's and regions'
    // offsets from kRam, matching where the data is written.
    routine = [&](uint32_t entry) {
        if (entry == 2) {
            arm.memory.write(kRam + 0x700, header);
            arm.memory.write(kRam + 0x708, regions);
            R(0) = count;
            R(1) = 0x700;
            R(2) = 0x708;
        }
    };
    ASSERT_EQ(CUSTOM_ReadDescription(t), 0) << testing::PrintToString(report.errors);
    // The last five lines, since the read of the image logs its own lines before these.
    const std::vector<std::string> lines(report.lines.end() - 5, report.lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Reading device description ...", "Device description read successfully",
                                               "Found flash device with 2 block regions", "8 sectors with 8 KB",
                                               "2 sectors with 64 KB"}));
    const FlashDevice device = *FLASHLIST_Get(0);
    EXPECT_EQ(device.algorithm, 0);
    EXPECT_EQ(device.sectorErase, 1);
    // One-step chip erase follows from the header's chip-erase byte; the simulated board's
    // description, with that byte 0, gives 0.
    EXPECT_EQ(device.chipEraseOneStep, 1);
    ASSERT_EQ(device.sectors.size(), 10u);
    // Index 8 is the first sector of the second region, because the eight 8 KB sectors end at
    // 0x10000.
    EXPECT_EQ(device.sectors[8], (FlashSector{0x10000, 0x10000}));
    const FlashAlgo algo = *ALGO_Get(0);
    EXPECT_EQ(algo.programUnitShift, 3u);
    EXPECT_TRUE(algo.implicitErase);
    EXPECT_TRUE(algo.ramCodeErasesSectors);
    EXPECT_TRUE(algo.ramCodeErasesChip);
    EXPECT_FALSE(algo.chunksCrossSectors);
    EXPECT_EQ(algo.workspaceSize, 288u);

    // No regions: no flash device, and no sectors of the earlier one stay.
    count = 0;
    report.errors.clear();
    EXPECT_EQ(CUSTOM_ReadDescription(t), -1);
    EXPECT_EQ(report.errors, std::vector<std::string>{"Could not find flash device"});
    // The failed description also clears the sectors left by the successful one above.
    EXPECT_EQ(FLASHLIST_GetNumSectors(0), 0);
}

}  // namespace
