// The CFI NOR algorithms on simulated boards with every bus wiring they
// serve, in both byte orders: identify, erase, fast and slow programming
// checked by a read-back over the probe, and the CRC through RAMCode
// against the host's CRC of the same bytes.
#include "FlashSimTest.h"

#include "datafile/Crc32.h"
#include "datafile/MemArea.h"
#include "flash/Dispatch.h"
#include "project/FlashAlgo.h"

#include <algorithm>
#include <random>

namespace {

struct CfiCase {
    uint32_t configCode;
    const char* region;
    uint32_t base;
    std::vector<uint32_t> ids;  // of each chip
    // Sectors of one chip: runs of (count, size).
    std::vector<std::pair<uint32_t, uint32_t>> layout;
};

const std::vector<std::pair<uint32_t, uint32_t>> kAm29lv160db = {{1, 0x4000}, {2, 0x2000}, {1, 0x8000}, {31, 0x10000}};
const std::vector<std::pair<uint32_t, uint32_t>> kUniform128k = {{128, 0x20000}};

// Each case on the little-endian board, and with the code's byte-order digit
// set on the big-endian one.
const CfiCase kCases[] = {
    {110800, "amd8", 0x20000000, {0x00010049}, kAm29lv160db},
    {111600, "amd16", 0x21000000, {0x00012249}, kAm29lv160db},
    {111610, "amd16", 0x21000000, {0x00012249}, kAm29lv160db},
    {121600, "amd16x2", 0x22000000, {0x00012249, 0x00012249}, kAm29lv160db},
    {1610800, "amdbuf8", 0x30000000, {0x0001007E}, kUniform128k},
    {1611600, "amdbuf16", 0x31000000, {0x0001227E}, kUniform128k},
    {1621600, "amdbuf16x2", 0x32000000, {0x0001227E, 0x0001227E}, kUniform128k},
    {211600, "intel16", 0x40000000, {0x00890018}, kUniform128k},
    {221600, "intel16x2", 0x42000000, {0x00890018, 0x00890018}, kUniform128k},
    {1011600, "intel16", 0x40000000, {0x00890018}, kUniform128k},
    {1021600, "intel16x2", 0x42000000, {0x00890018, 0x00890018}, kUniform128k},
};

// The configurations whose host handlers identify, and those whose host
// handlers erase and program.
constexpr uint32_t kIdentifyServed[] = {110800,  111600,  111601,  111610, 111611, 121600, 121601, 1610800, 1611600,
                                        1611601, 1621600, 1621601, 211600, 211601, 221600, 221601, 1011600, 1021600};
constexpr uint32_t kHostServed[] = {110800,  111600,  111601,  121600, 121601, 1610800, 1611600,
                                    1611601, 1621600, 1621601, 211600, 221600, 1011600, 1021600};

constexpr uint32_t kRam = 0x00300000;
constexpr uint32_t kRamSize = 0x20000;

struct Param {
    CfiCase cfi;
    bool bigEndian;
};

void PrintTo(const Param& p, std::ostream* os)
{
    *os << p.cfi.configCode + (p.bigEndian ? 1 : 0);
}

std::string Name(const testing::TestParamInfo<Param>& info)
{
    return std::to_string(info.param.cfi.configCode + (info.param.bigEndian ? 1 : 0));
}

std::vector<Param> AllCases()
{
    std::vector<Param> params;
    for (const CfiCase& c : kCases) {
        params.push_back({c, false});
        params.push_back({c, true});
    }
    return params;
}

class CfiSimTest : public FlashSimTest, public testing::WithParamInterface<Param> {
protected:
    void SetUp() override
    {
        FlashSimTest::SetUp();
        const Param& p = GetParam();
        StartBoard(std::string(FLASH_TEST_BOARDS) + (p.bigEndian ? "/CFI_ARM926BE.json" : "/CFI_ARM926.json"),
                   p.bigEndian ? 50000013 : 50000012, p.bigEndian);
        // The chips' busy times a hundred times shorter: the test is about
        // the command sequences, not the datasheet's pace.
        ASSERT_EQ(Exec(std::string("SimFault TimeScale ") + p.cfi.region + " 100"), "");
        t.api = &TARGET_Api();
        t.report = &report;
        t.configCode = p.cfi.configCode + (p.bigEndian ? 1 : 0);
        t.base = p.cfi.base;
        t.useRAM = true;
        t.ramAddr = kRam;
        t.ramSize = kRamSize;
        t.clock = 200000000;
        // Ample: a loaded machine or a sanitizer build must not end a run.
        t.timeouts = {60000, 60000, 60000, 60000};
        const uint32_t chips = static_cast<uint32_t>(p.cfi.ids.size());
        uint32_t offset = 0;
        for (const auto& [count, size] : p.cfi.layout) {
            for (uint32_t i = 0; i < count; ++i, offset += size * chips) {
                t.sectors.push_back({t.base + offset, size * chips});
            }
        }
    }

    // Bytes of a pseudo-random image in ranges, with a gap of 2 bytes inside.
    MemAreaPtr RandomImage(uint32_t start, uint32_t size)
    {
        std::mt19937 random(t.configCode);
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        MemAreaPtr image = MEMAREA_Create();
        const uint32_t split = size / 3;
        EXPECT_EQ(MEMAREA_AddData(*image, start, std::span(bytes).first(split)), 0);
        EXPECT_EQ(MEMAREA_AddData(*image, start + split + 2, std::span(bytes).subspan(split + 2)), 0);
        return image;
    }

    // The flash must hold the image's bytes, and 0xFF around them.
    void ExpectFlashHolds(memarea& image, uint32_t start, uint32_t size)
    {
        std::vector<uint8_t> flash(size);
        ASSERT_GE(TARGET_Api().ReadMem(start, size, flash.data()), 0);
        for (uint32_t i = 0; i < size; ++i) {
            const int expected = MEMAREA_ReadByte(image, start + i);
            ASSERT_EQ(flash[i], expected < 0 ? 0xFF : expected) << std::hex << "at 0x" << start + i;
        }
    }

    void ExpectUnsupported(const std::string& operation)
    {
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_TRUE(report.errors[0].starts_with(operation + ": Unsupported flash type / bus width ("
                                                 + std::to_string(t.configCode) + ")."))
            << report.errors[0];
    }

    FlashTarget t;
};

TEST_P(CfiSimTest, IdentifyEraseProgramAndCrc)
{
    const Param& p = GetParam();
    const bool identifies = std::ranges::find(kIdentifyServed, t.configCode) != std::end(kIdentifyServed);
    for (int chip = 0; chip < static_cast<int>(p.cfi.ids.size()); ++chip) {
        uint32_t id = 0;
        if (!identifies) {
            EXPECT_EQ(FLASH_Identify(t, chip, id), -1);
            ExpectUnsupported("Identify");
            report.errors.clear();
            continue;
        }
        ASSERT_EQ(FLASH_Identify(t, chip, id), 0) << testing::PrintToString(Errors());
        EXPECT_EQ(id, p.cfi.ids[static_cast<size_t>(chip)]) << "chip " << chip;
    }

    // Fast mode: erase the first sectors through RAMCode, then program an
    // image that starts off the programming unit and spans sectors.
    for (int sector = 0; sector < 4; ++sector) {
        ASSERT_EQ(FLASH_EraseSector(t, sector), 0) << testing::PrintToString(Errors());
    }
    const uint32_t start = t.base + 0x3F3;
    const uint32_t size = t.sectors[0].size + 0x2100;
    MemAreaPtr image = RandomImage(start, size);
    ASSERT_EQ(FLASH_Program(t, *image), 0) << testing::PrintToString(Errors());
    EXPECT_TRUE(RAMCODE_IsPrepared());
    EXPECT_NE(std::ranges::find(report.lines, "RAM tested O.K."), report.lines.end());
    ExpectFlashHolds(*image, t.base, size + 0x800);

    std::vector<uint8_t> bytes(size);
    ASSERT_GE(TARGET_Api().ReadMem(start, size, bytes.data()), 0);
    uint32_t crc = 0x12345678;
    ASSERT_EQ(RAMCODE_Crc(t, start, size, crc), 0) << testing::PrintToString(Errors());
    EXPECT_EQ(crc, CRC32_Update(bytes, 0x12345678));

    BlankCheckResult blank;
    ASSERT_EQ(RAMCODE_BlankCheck(t, t.sectors[3].addr, t.sectors[3].size, blank), 0);
    EXPECT_TRUE(blank.blank) << std::hex << blank.addr;
    ASSERT_EQ(RAMCODE_BlankCheck(t, t.base, t.sectors[0].size, blank), 0);
    EXPECT_FALSE(blank.blank);
    EXPECT_EQ(blank.addr, start & ~3u);

    // Slow mode: the host's handlers erase and program word by word where
    // the algorithm has them.
    t.useRAM = false;
    if (std::ranges::find(kHostServed, t.configCode) == std::end(kHostServed)) {
        EXPECT_EQ(FLASH_EraseSector(t, 1), -1);
        ExpectUnsupported("Erase sector");
        return;
    }
    ASSERT_EQ(FLASH_EraseSector(t, 1), 0) << testing::PrintToString(Errors());
    MemAreaPtr slow = RandomImage(t.sectors[1].addr + 6, 0x202);
    ASSERT_EQ(FLASH_Program(t, *slow), 0) << testing::PrintToString(Errors());
    ExpectFlashHolds(*slow, t.sectors[1].addr, 0x400);

    if (ALGO_NumberOf(t.configCode) == 1 || ALGO_NumberOf(t.configCode) == 16) {
        ASSERT_EQ(Exec(std::string("SimFault TimeScale ") + p.cfi.region + " 10000"), "");
        ASSERT_EQ(FLASH_EraseChip(t), 0) << testing::PrintToString(Errors());
        t.useRAM = true;
        ASSERT_EQ(RAMCODE_BlankCheck(t, t.base, 0x40000, blank), 0);
        EXPECT_TRUE(blank.blank) << std::hex << blank.addr;
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, CfiSimTest, testing::ValuesIn(AllCases()), Name);

}  // namespace
