// Flash identification on query tables and the fake probe: the algorithm and
// sectors a CFI table gives the auto-detected device, the query cycles of
// each bus wiring, the matching of list devices by ID, and the CFI info text.
#include "FlashTest.h"
#include "SectorRuns.h"

#include "flash/Identification.h"
#include "project/DeviceLists.h"

#include <utility>

namespace {

// Drives the flash identification routines against hand-built CFI query tables and against the
// fake probe's calls and memory. Results are checked through list entry 0, the auto-detected
// device, and through the log text. SetUp fills the device list with four Intel rows and opens a
// log operation so that summaries can be compared. TearDown ends the operation and leaves a
// header-only list. QueryTable lays out the bytes that FLASH_ParseCfi and FLASH_CfiInfoText read.
// MatchingTest writes a detected entry 0 before FLASH_MatchFlashIds compares it with the list rows
// by the ID read from the fake flash.
constexpr uint32_t kBase = 0x10000000;

// A query table as a chip answers it: query address -> byte.
class QueryTable {
public:
    // Fills the fields in query-address order: the QRY mark, then the command set and
    // extended-table address as 16-bit little-endian values, then the size exponent, then the
    // region count. Each region gets its sector count less one and its sector size in 256-byte
    // units. Example: the run {64, 0x10000} puts 63 at 0x2D and 0x100 at 0x2F, so 0x2D..0x30 read
    // 3F 00 00 01.
    QueryTable(uint16_t commandSet, uint16_t extendedTable, uint8_t sizeExponent, std::vector<SectorRun> regions)
    {
        set(0x10, 'Q');
        set(0x11, 'R');
        set(0x12, 'Y');
        set16(0x13, commandSet);
        set16(0x15, extendedTable);
        set(0x27, sizeExponent);
        set(0x2C, static_cast<uint8_t>(regions.size()));
        for (size_t k = 0; k < regions.size(); ++k) {
            set16(static_cast<uint32_t>(0x2D + 4 * k), static_cast<uint16_t>(regions[k].count - 1));
            set16(static_cast<uint32_t>(0x2F + 4 * k), static_cast<uint16_t>(regions[k].size / 256));
        }
    }
    // Stores at queryAddr - 0x10, so buffer[0] is query address 0x10 and addresses below 0x10
    // cannot be set. Returns the table so that calls chain.
    QueryTable& set(uint32_t queryAddr, uint8_t value)
    {
        buffer[queryAddr - 0x10] = value;
        return *this;
    }
    // Low byte first: set16(0x13, 2) puts 2 at 0x13 and 0 at 0x14.
    QueryTable& set16(uint32_t queryAddr, uint16_t value)
    {
        return set(queryAddr, static_cast<uint8_t>(value)).set(queryAddr + 1, static_cast<uint8_t>(value >> 8));
    }

    CfiBuffer buffer{};
};

// Returns a copy of entry 0, so each call sees the list as it is at that moment.
FlashDevice Auto()
{
    return *FLASHLIST_Get(0);
}

class IdentificationTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        t.base = kBase;
        t.report = &FLASH_LogReport();
        arm.memory.addFlash(kBase, 0x40000);
        // Three devices share an ID: Intel extended with the table's sectors,
        // Intel with them, Intel with other sectors; one more has another ID.
        FLASHLIST_Parse("header\n"
                        "Intel;ChipA;008988C5;0;0;10;0;16;1;0;0;1;0;0;0;0;0;0;0;0;0;\"2000[8];10000[63];\"\n"
                        "Intel;ChipB;008988C5;0;0;2;0;16;1;0;0;0;0;0;1;0;0;0;0;0;0;\"2000[8];10000[63];\"\n"
                        "Intel;ChipC;008988C5;0;0;2;0;16;1;0;0;0;0;0;0;0;0;0;0;1;0;\"10000[63];2000[8];\"\n"
                        "Intel;ChipD;00890018;0;0;2;0;16;1;0;0;0;0;0;0;0;1;0;0;0;0;\"2000[8];10000[63];\"\n");
        FLASHLIST_ClearSectors(0);
        LOG_BeginOp("Connecting ...");
    }

    // Parsing a header-only list keeps these four rows from reaching later tests.
    void TearDown() override
    {
        LOG_EndOp("");
        FLASHLIST_Parse("header\n");
        FlashTest::TearDown();
    }

    bool logHas(const std::string& text) const { return LOG_GetText().find(text) != std::string::npos; }
};

// Each pass parses a fresh table that differs only in the command set at 0x13 and the write-buffer
// exponent at 0x2A. Per the cases, set 2 gives algorithm 1 below exponent 5 and 16 from 5 up, set
// 4 with 5 gives 16, set 1 gives 10, set 3 gives 2 whatever the exponent, and the unknown set 0x7F
// gives 1.
TEST_F(IdentificationTest, CommandSetAndWriteBufferChooseTheAlgorithm)
{
    struct Case {
        uint16_t commandSet;
        uint8_t bufferExponent;
        uint8_t algorithm;
    };
    const Case cases[] = {
        {2, 0, 1}, {2, 4, 1}, {2, 5, 16}, {2, 6, 16}, {4, 5, 16}, {1, 5, 10}, {3, 0, 2}, {3, 6, 2}, {0x7F, 0, 1},
    };
    for (const Case& c : cases) {
        QueryTable cfi(c.commandSet, 0x40, 0x16, {{64, 0x10000}});
        cfi.set(0x2A, c.bufferExponent);
        ASSERT_TRUE(FLASH_ParseCfi(cfi.buffer));
        EXPECT_EQ(Auto().algorithm, c.algorithm) << "set " << c.commandSet << ", exponent " << +c.bufferExponent;
        EXPECT_EQ(Auto().sectorErase, 1);  // entry 0 was reset
    }
}

// The extended-table address at 0x15 decides where the boot flag is read. For a table at 0x40, a 3
// at 0x4F makes the runs top-first and a 2 keeps them bottom-first. For a table at 0x41, a 1 at
// 0x47 does it and a 3 at 0x4F no longer counts. A table at 0x31 stays bottom-first with both
// bytes set.
TEST_F(IdentificationTest, SectorRunsBecomeSectorsTopBootDevicesReversed)
{
    const std::vector<SectorRun> bootSectorRuns = {{8, 0x2000}, {31, 0x10000}};
    const auto bottomFirst = SectorsOf({{8, 0x2000}, {31, 0x10000}});
    const auto topFirst = SectorsOf({{31, 0x10000}, {8, 0x2000}});
    struct Case {
        const char* name;
        uint16_t extendedTable;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;
        std::vector<FlashSector> sectors;
    };
    const Case cases[] = {
        {"boot flag 3 in a table at 0x40", 0x40, {{0x4F, 3}}, topFirst},
        {"bottom boot flag", 0x40, {{0x4F, 2}}, bottomFirst},
        {"table at 0x41, byte 0x47 = 1", 0x41, {{0x47, 1}}, topFirst},
        {"boot flag of a table at 0x40 in a table at 0x41", 0x41, {{0x4F, 3}}, bottomFirst},
        {"table at 0x31", 0x31, {{0x4F, 3}, {0x47, 1}}, bottomFirst},
    };
    for (const Case& c : cases) {
        QueryTable cfi(2, c.extendedTable, 0x15, bootSectorRuns);
        for (auto [at, value] : c.bytes) {
            cfi.set(at, value);
        }
        ASSERT_TRUE(FLASH_ParseCfi(cfi.buffer));
        EXPECT_EQ(Auto().sectors, c.sectors) << c.name;
    }
    // The log holds every pass, and the top-first passes list the 64 KB run before the 8 KB one.
    EXPECT_TRUE(logHas("Found CFI compliant flash device\r\n"));
    EXPECT_TRUE(logHas(" - 2 block regions\r\n    - 31 sectors with 64 KB\r\n    - 8 sectors with 8 KB\r\n"))
        << LOG_GetText();
}

// With no regions the one sector is the whole device: 2^0x15 = 0x200000 bytes from offset 0.
TEST_F(IdentificationTest, WithoutSectorRunsTheDeviceIsOneSector)
{
    QueryTable cfi(2, 0x40, 0x15, {});
    ASSERT_TRUE(FLASH_ParseCfi(cfi.buffer));
    EXPECT_EQ(Auto().sectors, (std::vector<FlashSector>{{0, 0x200000}}));
    EXPECT_TRUE(logHas(" - 0 block regions\r\n"));
}

// A wrong third mark byte makes parsing fail before entry 0 changes, so the 0x1000 sector added
// first and algorithm 1 remain.
TEST_F(IdentificationTest, TableWithoutQryLeavesEntryZero)
{
    FLASHLIST_AddSector(0, 0, 0x1000);
    QueryTable cfi(3, 0x40, 0x15, {{32, 0x10000}});
    cfi.set(0x12, 'X');
    EXPECT_FALSE(FLASH_ParseCfi(cfi.buffer));
    EXPECT_EQ(Auto().algorithm, 1);
    EXPECT_EQ(Auto().sectors, (std::vector<FlashSector>{{0, 0x1000}}));
}

// The codes wire one x8 chip, one x16 chip, and two x16 chips big-endian. The query address 0x55
// and table address 0x10 scale with the bus width in bytes: x16 gives 0xAA and 0x20, and 32 bits
// give 0x154 and 0x40. 0x98 is the CFI query command; 0xFF and 0xF0 then return Intel and AMD
// chips to reading their array.
TEST_F(IdentificationTest, QueryCyclesOfEachBusWiring)
{
    struct Case {
        uint32_t configCode;
        std::vector<ProbeCall> calls;
    };
    const Case cases[] = {
        {110800,
         {{"WriteU8", {kBase + 0x55, 0x98}},
          {"ReadMemU8", {kBase + 0x10, 256}},
          {"WriteU8", {kBase + 0x55, 0xFF}},
          {"WriteU8", {kBase + 0x55, 0xF0}}}},
        {211600,
         {{"WriteU16", {kBase + 0xAA, 0x98}},
          {"ReadMemU16", {kBase + 0x20, 256}},
          {"WriteU16", {kBase + 0xAA, 0xFF}},
          {"WriteU16", {kBase + 0xAA, 0xF0}}}},
        {121601,
         {{"WriteU32", {kBase + 0x154, 0x98}},
          {"ReadMemU32", {kBase + 0x40, 256}},
          {"WriteU32", {kBase + 0x154, 0xFF}},
          {"WriteU32", {kBase + 0x154, 0xF0}}}},
    };
    for (const Case& c : cases) {
        t.configCode = c.configCode;
        // The fake keeps every call since SetUp, so only the calls after this count belong to this
        // case.
        const size_t before = arm.calls().size();
        CfiBuffer cfi{};
        EXPECT_EQ(FLASH_ReadCfi(t, cfi, true), FLASH_IDENT_NONE) << c.configCode;  // erased flash: no "QRY"
        const std::vector<ProbeCall> all = arm.calls();
        EXPECT_EQ(std::vector<ProbeCall>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.calls)
            << c.configCode;
    }
    EXPECT_FALSE(LOG_HasError());  // quiet: no CFI device is no error
    EXPECT_TRUE(logHas(" - Could not find CFI compliant flash device\r\n"));
}

// Reading CFI on one x32 chip fails, and the summary names the code.
TEST_F(IdentificationTest, ReadingWithoutAQueryForTheWiringFails)
{
    t.configCode = 113200;  // one x32 chip
    CfiBuffer cfi{};
    EXPECT_EQ(FLASH_ReadCfi(t, cfi, true), FLASH_IDENT_FAILED);
    EXPECT_EQ(LOG_GetSummary(), "Read CFI info: Unsupported flash type / bus width (113200).\nFailed to read CFI info");
}

// With quiet false, a table without QRY becomes the error summary, while the result stays
// FLASH_IDENT_NONE.
TEST_F(IdentificationTest, NoCfiDeviceIsAnErrorUnlessQuiet)
{
    t.configCode = 111600;
    CfiBuffer cfi{};
    EXPECT_EQ(FLASH_ReadCfi(t, cfi, false), FLASH_IDENT_NONE);
    EXPECT_EQ(LOG_GetSummary(), "Could not find CFI compliant flash device");
}

// Detection rejects the 8-bit bank before any byte write reaches the chip.
TEST_F(IdentificationTest, DetectionOnAnEightBitBankIsUnsupported)
{
    t.configCode = 110800;
    EXPECT_EQ(FLASH_DetectFlash(t), FLASH_IDENT_FAILED);
    EXPECT_EQ(LOG_GetSummary(),
              "Detect flash memory: Unsupported flash type / bus width (110800).\nFailed to detect flash memory");
    EXPECT_TRUE(arm.calls("WriteU8").empty());
}

// The chip at the base answers Intel identification with 0x89 / 0x88C5
// (the fake's flash keeps what was loaded and ignores the commands).
class MatchingTest : public IdentificationTest {
protected:
    void SetUp() override
    {
        IdentificationTest::SetUp();
        arm.memory.load(kBase, {0x89, 0x00, 0xC5, 0x88});
    }

    // Writes entry 0 back with the given algorithm and sectors. It then wires one x16
    // little-endian chip with that algorithm, so 2 gives 211600 and 10 gives 1011600.
    void Detected(uint8_t algorithm, std::vector<FlashSector> sectors)
    {
        FlashDevice device = Auto();
        device.algorithm = algorithm;
        device.sectors = std::move(sectors);
        FLASHLIST_WriteAuto(device);
        t.configCode = algorithm * 100000 + 11600;
    }
};

// ChipA's row carries algorithm 10 and ChipB's row carries 2. A chip read as algorithm 2 matches
// both rows; a chip read as 10 matches only ChipA.
TEST_F(MatchingTest, IntelExtendedEntriesMatchAChipReadAsIntelNotTheReverse)
{
    const auto tableSectors = SectorsOf({{8, 0x2000}, {63, 0x10000}});
    Detected(2, tableSectors);
    FLASH_MatchFlashIds(t, false);
    EXPECT_TRUE(logHas(" - Flash ID (Chip 0) = 0x8988C5\r\n"));
    EXPECT_TRUE(logHas("Matching flash chip found: \"Intel ChipA\""));
    EXPECT_TRUE(logHas("Matching flash chip found: \"Intel ChipB\""));
    EXPECT_FALSE(logHas("ChipC"));  // other sectors
    EXPECT_FALSE(logHas("ChipD"));  // other ID
    // The first match lends its capability bytes; the rest is entry 0's own.
    EXPECT_EQ(Auto().softLock, 1);
    EXPECT_EQ(Auto().hardLock, 0);
    EXPECT_EQ(Auto().algorithm, 2);
    EXPECT_EQ(Auto().name, "Auto detected flash memory");
    EXPECT_EQ(Auto().sectors, tableSectors);

    // Closing and reopening the buffer empties the log text, so the second pass's checks see only
    // its own lines.
    LOG_CloseBuffer();
    LOG_OpenBuffer();
    Detected(10, tableSectors);
    FLASH_MatchFlashIds(t, false);
    EXPECT_TRUE(logHas("Matching flash chip found: \"Intel ChipA\""));
    EXPECT_FALSE(logHas("ChipB"));
}

// With sector copy on and entry 0 sectorless, all three rows with this ID match. The sectors end
// as ChipC's top-first runs, while softLock still comes from ChipA.
TEST_F(MatchingTest, SectorCopyTakesTheLastMatchsSectorsAndTheFirstsCapabilities)
{
    Detected(2, {});
    FLASH_MatchFlashIds(t, true);
    EXPECT_TRUE(logHas("\"Intel ChipA\"") && logHas("\"Intel ChipB\"") && logHas("\"Intel ChipC\""));
    EXPECT_EQ(Auto().sectors, SectorsOf({{63, 0x10000}, {8, 0x2000}}));
    EXPECT_EQ(Auto().softLock, 1);
    EXPECT_EQ(Auto().secure, 0);
}

// The ID logged as 0 matches no row, so no match line appears and entry 0 gets no sectors to copy.
TEST_F(MatchingTest, AChipReadAsZeroMatchesNothing)
{
    Detected(2, {});
    t.configCode = 2511600;  // algorithm 25 has no record: no Identify
    FLASH_MatchFlashIds(t, true);
    EXPECT_TRUE(logHas("Flash ID (Chip 0) = 0x0000"));
    EXPECT_FALSE(logHas("Matching"));
    EXPECT_TRUE(Auto().sectors.empty());
}

// The sizes are 2^0x16 = 4096 KB and 2^0x15 = 2048 KB. The top-boot table lists the 64 KB run
// first, and a single region or sector takes the singular word.
TEST(CfiInfoText, SizeSectorRunsAndTopBootOrder)
{
    QueryTable top(2, 0x40, 0x16, {{8, 0x2000}, {63, 0x10000}});
    top.set(0x4F, 3);
    EXPECT_EQ(FLASH_CfiInfoText(top.buffer), "Found CFI compliant flash device !\r\n\r\n"
                                             "Size: 4096 KB\r\n\r\n"
                                             "2 Block regions:\r\n"
                                             "  63 Sectors with 64 KB\r\n"
                                             "  8 Sectors with 8 KB\r\n");
    QueryTable one(1, 0x31, 0x15, {{1, 0x200000}});
    EXPECT_EQ(FLASH_CfiInfoText(one.buffer), "Found CFI compliant flash device !\r\n\r\n"
                                             "Size: 2048 KB\r\n\r\n"
                                             "1 Block region:\r\n"
                                             "  1 Sector with 2048 KB\r\n");
}

}  // namespace
