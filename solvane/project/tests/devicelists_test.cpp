/*
 * Checks the device-list readers: the semicolon CSV helpers, the hex sector-list syntax, the flash
 * list with its built-in entry 0, and the MCU list that links each MCU to a flash entry by name.
 * It also covers the core column mapping and the lists that ship with the build. Pure parsing
 * helpers run as plain tests, while tests that load files or read the log derive from ProjectTest
 * for a private folder and the log buffer. The count of a parsed flash list includes entry 0, the
 * auto-detected device, so list lines start at index 1. MCU lines resolve their flash name against
 * the flash list parsed last.
 */
#include "Csv.h"
#include "TestEnv.h"

#include <map>
#include <set>

namespace {

using Sectors = std::vector<FlashSector>;

// Collects the sectors the parser hands to the callback, in order, so a test can compare the whole
// expansion of a list with one vector.
Sectors ParseSectorList(std::string_view list)
{
    Sectors sectors;
    devlist::ParseSectors(list, [&](FlashSector s) {
        sectors.push_back(s);
        return true;
    });
    return sectors;
}

// Fields splits on ';' and trims blanks and tabs around each field. It keeps ';' inside double
// quotes and turns a doubled quote into one, and n separators give n+1 fields, so ';;' yields
// three empty strings.
TEST(CsvTest, FieldsSplitTrimAndUnquote)
{
    struct Case {
        std::string_view line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"  a \t;\tb", {"a", "b"}},
        {"x;\"1000;2000[2];\";y", {"x", "1000;2000[2];", "y"}},
        {"\"say \"\"hi\"\"\";", {"say \"hi\"", ""}},
        {";;", {"", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(devlist::Fields(c.line), c.fields) << c.line;
    }
}

// Both readers stop at the first character they cannot use and return what they read so far. In
// '0x100' the 'x' ends the hex digits after '0', giving 0, and '12G4' gives 0x12; empty text gives
// 0.
TEST(CsvTest, NumbersReadAsFarAsTheyGo)
{
    EXPECT_EQ(devlist::Hex("0x100"), 0u);
    EXPECT_EQ(devlist::Hex("1a2B"), 0x1A2Bu);
    EXPECT_EQ(devlist::Hex("12G4"), 0x12u);
    EXPECT_EQ(devlist::Hex(""), 0u);
    EXPECT_EQ(devlist::Dec("-3"), -3);
    EXPECT_EQ(devlist::Dec("17x"), 17);
    EXPECT_EQ(devlist::Dec(""), 0);
}

// The first line is taken as a header and dropped. CR LF, a lone CR and a lone LF each end a line,
// and empty lines are skipped.
TEST(CsvTest, DataLinesSkipHeaderAndEmptyLines)
{
    const auto lines = devlist::DataLines("header\r\none\r\n\r\ntwo\rthree\n\nfour");
    EXPECT_EQ(lines, (std::vector<std::string_view>{"one", "two", "three", "four"}));
}

// Each item is a hex size with an optional [count] and an optional ',offset' that moves the start;
// without an offset a sector starts where the previous one ended. In the first case eight 0x2000
// sectors from 0 end at 0x10000, where the three 0x10000 sectors begin.
TEST(SectorListTest, ItemSyntax)
{
    struct Case {
        std::string_view list;
        Sectors sectors;
    } cases[] = {
        {"2000[8],0;10000[3];",
         {{0x0, 0x2000},
          {0x2000, 0x2000},
          {0x4000, 0x2000},
          {0x6000, 0x2000},
          {0x8000, 0x2000},
          {0xA000, 0x2000},
          {0xC000, 0x2000},
          {0xE000, 0x2000},
          {0x10000, 0x10000},
          {0x20000, 0x10000},
          {0x30000, 0x10000}}},
        {"10000;10000[2],100000;", {{0, 0x10000}, {0x100000, 0x10000}, {0x110000, 0x10000}}},
        {"1000[0];1000[2;", {{0, 0x1000}, {0x1000, 0x1000}}},  // count 0 and unclosed bracket mean 1
        {"0[5];400;", {{0, 0x400}}},                           // size 0 adds nothing
        {"400;800", {{0, 0x400}}},                             // text after the last ';' is ignored
        {"2000000;", {{0, 0x1000000}}},                        // sizes are capped at 16 MB
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSectorList(c.list), c.sectors) << c.list;
    }
}

class DeviceListTest : public ProjectTest {};

// FLASHLIST_Parse returns the number of data lines it read, while the count includes entry 0 with
// its own defaults. Columns run manufacturer, name, two ids, seventeen byte options, then the
// quoted sector list. The chip size is the sum of the sectors: 0x4000 + 2 × 0x2000 = 0x8000.
TEST_F(DeviceListTest, FlashLineColumnsAndEntryZero)
{
    const int count =
        FLASHLIST_Parse("header\r\n"
                        "AMD;Am29LV160DB;00012249;00010049;0;1;0;16;1;1;0;2;3;1;0;2;0;3;2;1;1;\"4000;2000[2];\"\r\n"
                        ";Short line\r\n");
    EXPECT_EQ(count, 2);
    ASSERT_EQ(FLASHLIST_GetCount(), 3);

    const auto automatic = FLASHLIST_Get(0);
    EXPECT_EQ(automatic->name, "Auto detected flash memory");
    EXPECT_EQ(automatic->algorithm, 1);
    EXPECT_EQ(automatic->width, 16);
    EXPECT_EQ(automatic->sectorErase, 0);

    const auto d = FLASHLIST_Get(1);
    EXPECT_EQ(d->manufacturer, "AMD");
    EXPECT_EQ(d->id16, 0x00012249u);
    EXPECT_EQ(d->id8, 0x00010049u);
    const uint8_t bytes[] = {d->internal,         d->algorithm,        d->variant,    d->width,       d->sectorErase,
                             d->chipEraseOneStep, d->zerosBeforeErase, d->softLock,   d->production1, d->unlockScope,
                             d->hardLock,         d->production2,      d->hardUnlock, d->production3, d->autoUnlockMode,
                             d->secure,           d->unsecure};
    EXPECT_EQ(std::vector<uint8_t>(std::begin(bytes), std::end(bytes)),
              (std::vector<uint8_t>{0, 1, 0, 16, 1, 1, 0, 2, 3, 1, 0, 2, 0, 3, 2, 1, 1}));
    EXPECT_EQ(d->sectors, (Sectors{{0, 0x4000}, {0x4000, 0x2000}, {0x6000, 0x2000}}));
    EXPECT_EQ(FLASHLIST_GetChipSize(1), 0x8000u);

    const auto shortLine = FLASHLIST_Get(2);  // missing fields read as empty or 0
    EXPECT_EQ(shortLine->name, "Short line");
    EXPECT_EQ(shortLine->algorithm, 0);
    EXPECT_TRUE(shortLine->sectors.empty());

    // Name lookup ignores case and returns -1 when nothing matches. The last argument of
    // FindNextById picks the id8 column instead of id16, and from index 2 on no entry carries the
    // id.
    EXPECT_EQ(FLASHLIST_FindByName("am29lv160db"), 1);
    EXPECT_EQ(FLASHLIST_FindByName("nothing"), -1);
    EXPECT_EQ(FLASHLIST_FindNextById(-5, 0x00012249, false), 1);
    EXPECT_EQ(FLASHLIST_FindNextById(2, 0x00012249, false), -1);
    EXPECT_EQ(FLASHLIST_FindNextById(0, 0x00010049, true), 1);
}

// Entry 0 can be overwritten with a detected device and put back. Reset restores the name and
// option defaults, with sectorErase 1 here rather than the 0 seen after parsing, but keeps the
// sector list until ClearSectors empties it.
TEST_F(DeviceListTest, EntryZeroWriteResetAndSectorLimit)
{
    FLASHLIST_Parse("header\n");
    FlashDevice cfi;
    cfi.name = "CFI";
    cfi.algorithm = 16;
    cfi.sectors = {{0, 0x10000}};
    FLASHLIST_WriteAuto(cfi);
    EXPECT_EQ(FLASHLIST_Get(0)->algorithm, 16);

    FLASHLIST_ResetAuto();
    const auto reset = FLASHLIST_Get(0);
    EXPECT_EQ(reset->name, "Auto detected flash memory");
    EXPECT_EQ(reset->algorithm, 1);
    EXPECT_EQ(reset->sectorErase, 1);
    EXPECT_EQ(reset->sectors.size(), 1u);  // sectors stay until cleared

    FLASHLIST_ClearSectors(0);
    // The limit error is reported through the log operation, so one is opened here to catch the
    // summary.
    LOG_BeginOp("test");
    for (int i = 0; i < FLASH_MAX_SECTORS; ++i) {
        ASSERT_EQ(FLASHLIST_AddSector(0, static_cast<uint32_t>(i) * 0x1000, 0x1000), 0);
    }
    EXPECT_FALSE(LOG_HasError());
    // Past FLASH_MAX_SECTORS each add fails with -1 and the count stays at the limit. The error
    // text still appears in the summary only once for the whole operation.
    EXPECT_EQ(FLASHLIST_AddSector(0, 0, 0x1000), -1);
    EXPECT_EQ(FLASHLIST_AddSector(0, 0, 0x1000), -1);
    EXPECT_EQ(LOG_GetSummary(), "Too many flash sectors specified");  // once per operation
    LOG_EndOp("");
    EXPECT_EQ(FLASHLIST_GetNumSectors(0), FLASH_MAX_SECTORS);
}

// A repeat count beyond the limit makes the load fail, but the entry still holds the first
// FLASH_MAX_SECTORS sectors and the log carries the error.
TEST_F(DeviceListTest, ListWithTooManySectorsFailsToLoad)
{
    const std::string path = WriteFile("Flash.csv", "h\nX;Big;0;0;0;1;0;16;1;1;0;0;0;0;0;0;0;0;0;0;0;\"1[3000];\"\n");
    EXPECT_EQ(FLASHLIST_Load(path.c_str()), -1);
    EXPECT_EQ(FLASHLIST_GetNumSectors(1), FLASH_MAX_SECTORS);
    EXPECT_NE(LOG_GetText().find("ERROR: Too many flash sectors specified"), std::string::npos);
}

// The message tells a missing folder ('Path not found!') apart from a missing file in an existing
// folder ('File not found!').
TEST_F(DeviceListTest, MissingListReportsWhy)
{
    const std::string path = (dir / "nowhere" / "Flash.csv").string();
    EXPECT_EQ(FLASHLIST_Load(path.c_str()), -1);
    EXPECT_NE(LOG_GetText().find("ERROR: Could not open flash device list [" + path + "]\r\nPath not found!"),
              std::string::npos);
    const std::string missing = (dir / "MCU.csv").string();
    EXPECT_EQ(MCULIST_Load(missing.c_str()), -1);
    EXPECT_NE(LOG_GetText().find("Could not open MCU device list [" + missing + "]\r\nFile not found!"),
              std::string::npos);
}

// MCU columns start with manufacturer, name, flash name and core column, and further on hold the
// core id, flash base and RAM size checked below. The flash name is looked up without regard to
// case, so 'f2' finds F2.
TEST_F(DeviceListTest, McuLinesCoreColumnUnknownFlashAndEnd)
{
    FLASHLIST_Parse("h\nST;F1;0;0;1;17\nST;F2;0;0;1;19\n");
    const std::string path = WriteFile("MCU.csv", "h\n"
                                                  "ST;First;F1;1;0;0;0;3BA00477;08000000;20000000;5000\n"
                                                  "Freescale;CF;f2;2;1;0;1\n"
                                                  ";NoMaker;F1;7FFFFFF\n"
                                                  "After;End;F1;0\n");
    EXPECT_EQ(MCULIST_Load(path.c_str()), 0);
    ASSERT_EQ(MCULIST_GetCount(), 2);  // reading stops at the line without a manufacturer
    EXPECT_NE(LOG_GetText().find("List of MCU devices read successfully (1 Devices)"), std::string::npos);

    const auto first = MCULIST_Get(0);
    // Core column 1 maps to 0x03FFFFFF, as CoreTest below also shows.
    EXPECT_EQ(first->core, 0x03FFFFFFu);
    EXPECT_EQ(first->coreId, 0x3BA00477u);
    EXPECT_EQ(first->flashBase, 0x08000000u);
    EXPECT_EQ(first->ramSize, 0x5000u);
    EXPECT_EQ(MCULIST_Get(1)->core, 0x02FFFFFFu);
    // Display names join manufacturer and name with a space, and an index past the end gives an
    // empty string. FindByName matches the display name, not the bare name, so 'CF' alone finds
    // nothing.
    EXPECT_TRUE(MCULIST_IsNotFullySupported(1));
    EXPECT_EQ(MCULIST_GetDisplayName(1), "Freescale CF");
    EXPECT_EQ(MCULIST_GetDisplayName(2), "");
    EXPECT_EQ(MCULIST_FindByName("freescale cf"), 1);
    EXPECT_EQ(MCULIST_FindByName("CF"), -1);

    // Reparsing the flash list without F2 makes the MCU line naming it drop out with a log
    // message, so only one MCU is counted.
    FLASHLIST_Parse("h\nST;F1;0;0;1;18\n");
    EXPECT_EQ(MCULIST_Parse("h\nST;Lost;F2;1\nST;Kept;F1;1\n"), 1);
    EXPECT_NE(LOG_GetText().find("Could not find flash device \"F2\" !"), std::string::npos);

    // The algorithm of the MCU's flash decides.
    EXPECT_TRUE(MCULIST_NeedsClock(0));
    // The same MCU entry now answers differently without being reparsed, so the flash algorithm is
    // read on each call; 18 needs the clock and 17 does not.
    FLASHLIST_Parse("h\nST;F1;0;0;1;17\n");
    EXPECT_FALSE(MCULIST_NeedsClock(0));
}

// Columns 1 and 2 map to fixed core values, and columns 0, 3 and 254 map to 0xFFFFFFFF. 255 and a
// full core value pass through unchanged, and CORE_GetKind sorts core values into kinds 0, 1 and 2
// as listed.
TEST(CoreTest, ColumnAndKind)
{
    const std::pair<uint32_t, uint32_t> columns[] = {
        {0, 0xFFFFFFFF},   {1, 0x03FFFFFF}, {2, 0x02FFFFFF},          {3, 0xFFFFFFFF},
        {254, 0xFFFFFFFF}, {255, 255},      {0x07FFFFFF, 0x07FFFFFF},
    };
    for (auto [column, core] : columns) {
        EXPECT_EQ(MCULIST_CoreFromColumn(column), core) << column;
    }
    const std::pair<uint32_t, int> kinds[] = {
        {0xFFFFFFFF, 0}, {0x07FFFFFF, 0}, {0x09000926, 0}, {0x030000FF, 1},
        {0x01FFFFFF, 1}, {0x060000FF, 1}, {0x02FFFFFF, 2}, {0x0CFFFFFF, 0},
    };
    for (auto [core, kind] : kinds) {
        EXPECT_EQ(CORE_GetKind(core), kind) << std::hex << core;
    }
}

// The shipped lists: they load cleanly and cover every algorithm and variant
// that the flash programmer drives.
TEST_F(DeviceListTest, ShippedListsCoverEveryAlgorithm)
{
    // Loads both lists from the build's program folder; a failed load stops the test before any
    // coverage is counted.
    LoadShippedLists();
    EXPECT_FALSE(LOG_HasError());
    std::map<int, std::set<int>> internalVariants;
    std::set<int> algorithmsWithMcu;
    std::set<int> externalAlgorithms;
    bool x8Only = false, topBoot = false, bottomBoot = false, uniform = false, intelLock = false;
    // Index 0 is skipped because it is the auto-detected entry, not a list line.
    for (int i = 1; i < FLASHLIST_GetCount(); ++i) {
        const auto d = FLASHLIST_Get(i);
        ASSERT_FALSE(d->sectors.empty()) << d->name;
        EXPECT_LE(d->name.size(), 63u);
        // FindByName returns the first match, so a different index means an earlier entry has the
        // same name.
        EXPECT_EQ(FLASHLIST_FindByName(d->name), i) << "duplicate name " << d->name;
        if (d->internal) {
            internalVariants[d->algorithm].insert(d->variant);
            continue;
        }
        externalAlgorithms.insert(d->algorithm);
        EXPECT_NE(d->id16 | d->id8, 0u) << d->name;
        x8Only |= d->width == 8;
        // The boot layout is judged from the first and last sector sizes: a larger first sector
        // counts as top boot, a smaller one as bottom boot, and equal sizes as uniform.
        const uint32_t first = d->sectors.front().size, last = d->sectors.back().size;
        topBoot |= first > last;
        bottomBoot |= first < last;
        uniform |= first == last;
        intelLock |= (d->algorithm == 2 || d->algorithm == 10) && d->softLock;
    }
    for (int i = 0; i < MCULIST_GetCount(); ++i) {
        const auto mcu = MCULIST_Get(i);
        // Each MCU must point past entry 0 at a list entry before its algorithm is read.
        ASSERT_GE(mcu->flashDevice, 1);
        EXPECT_GE(mcu->ramSize, 0x1000u) << mcu->name;
        algorithmsWithMcu.insert(FLASHLIST_Get(mcu->flashDevice)->algorithm);
    }
    // Algorithms 10 and 16 appear only on external devices, as the final checks require, and 25
    // has no algorithm record, so the three are left out.
    for (int algorithm = 3; algorithm <= 27; ++algorithm) {
        if (algorithm == 25 || algorithm == 10 || algorithm == 16) {
            continue;
        }
        EXPECT_TRUE(internalVariants.contains(algorithm)) << "no internal flash for algorithm " << algorithm;
        EXPECT_TRUE(algorithmsWithMcu.contains(algorithm)) << "no MCU for algorithm " << algorithm;
    }
    // For these algorithms the internal entries must use exactly the listed variants, no more and
    // no fewer.
    const std::pair<int, std::set<int>> variants[] = {
        {6, {0, 1, 2, 3, 4, 5}}, {8, {0, 1}}, {9, {0, 1, 2, 3, 4}}, {13, {0, 1}}, {14, {0, 1}}, {24, {0, 1, 2}},
    };
    for (const auto& [algorithm, expected] : variants) {
        EXPECT_EQ(internalVariants[algorithm], expected) << "algorithm " << algorithm;
    }
    EXPECT_EQ(externalAlgorithms, (std::set<int>{1, 2, 10, 16}));
    EXPECT_TRUE(x8Only && topBoot && bottomBoot && uniform && intelLock);
}

}  // namespace
