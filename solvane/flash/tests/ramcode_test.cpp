// The RAMCode runner on the fake probe: preparation with its RAM test and
// re-plan, the entries' registers, fast programming's chunks and the result
// texts.
#include "FlashTest.h"

#include "datafile/MemArea.h"
#include "flash/AlgoHandlers.h"
#include "flash/Dispatch.h"
#include "ramcode/RamCodeAbi.h"

#include <cstring>

namespace {

// Drives the RAMCode runner against the fake probe. Its routine callback receives each entry the
// runner starts and sets result registers through R. The fixture wires code 111600 at 0x10000000
// with eight 8 KB sectors. Tests call RAMCODE_Prepare directly or through Program, EraseSector,
// BlankCheck and Crc. They then inspect the registers written, the RAM contents, and the report's
// lines and errors. Prepared state lasts until RAMCODE_Release, so tests release before changing
// the wiring or the RAM size.
class RamCodeTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        t.configCode = 111600;
        t.base = 0x10000000;
        for (uint32_t i = 0; i < 8; ++i) {
            t.sectors.push_back({0x10000000 + i * 0x2000, 0x2000});
        }
    }

    // Program runs as (R3 destination, R4 units).
    std::vector<std::pair<uint32_t, uint32_t>> programRuns;
    // Each program entry records R3 and R4 and reports success with R0 = 0; any other entry
    // changes no register.
    void RecordProgramRuns()
    {
        routine = [this](uint32_t entry) {
            if (entry == RAMCODE_ENTRY_PROGRAM) {
                programRuns.emplace_back(R(3), R(4));
                R(0) = 0;
            }
        };
    }
};

// The image and the i % 255 pattern fill the first 2048 bytes, and the check entry covers the rest
// of the default 0x4000 bytes: R1 = kRam + 2048, R2 = 0x4000 - 2048.
TEST_F(RamCodeTest, PreparesOncePerOperation)
{
    ASSERT_TRUE(RAMCODE_Prepare(t)) << testing::PrintToString(report.errors);
    EXPECT_EQ(report.lines, std::vector<std::string>{"RAM tested O.K."});
    // The image within its 2048-byte pattern, then the RAM check behind it.
    const std::span<const uint8_t> image = FLASH_FindBuiltinRamCode(111600);
    std::vector<uint8_t> ram(2048);
    arm.memory.read(kRam, ram);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), ram.begin()));
    for (size_t i = image.size(); i < ram.size(); ++i) {
        ASSERT_EQ(ram[i], i % 255) << i;
    }
    EXPECT_EQ(entries, std::vector<uint32_t>{RAMCODE_ENTRY_RAM_CHECK});
    EXPECT_TRUE(arm.called("WriteReg", {1, kRam + 2048}));
    EXPECT_TRUE(arm.called("WriteReg", {2, 0x4000 - 2048}));
    const BufferPlan plan = RAMCODE_GetPlan();
    // Buffer offset is 192 plus the image size, rounded up to 4. For example, a 1001-byte image
    // gives (1193 + 3) & ~3 = 1196, and the stack pointer sits 32 bytes below that.
    EXPECT_EQ(plan.offset, (192 + image.size() + 3) & ~3u);
    EXPECT_TRUE(arm.called("WriteReg", {VENTRIXARM_ARM_REG_R13_USR, kRam + plan.offset - 32}));

    // Prepared: nothing goes down again until the operation ends.
    arm.clearCalls();
    // A second Prepare writes nothing. After Release, the next Prepare issues a single WriteMem.
    ASSERT_TRUE(RAMCODE_Prepare(t));
    EXPECT_TRUE(arm.calls("WriteMem").empty());
    RAMCODE_Release();
    ASSERT_TRUE(RAMCODE_Prepare(t));
    EXPECT_EQ(arm.calls("WriteMem").size(), 1u);
}

// With 2048 bytes the pattern block is all the RAM there is, so the check entry never starts.
TEST_F(RamCodeTest, SmallRamTestsOnlyTheFirstBlock)
{
    t.ramSize = 2048;
    ASSERT_TRUE(RAMCODE_Prepare(t)) << testing::PrintToString(report.errors);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(report.lines, std::vector<std::string>{"RAM tested O.K."});
}

// The check's R0 of 4000 makes the runner report 5 KB and plan again, so the buffer ends at 5 *
// 1024.
TEST_F(RamCodeTest, RamCheckFindsLessRamAndPlansAgain)
{
    t.ramSize = 8 * 1024;
    routine = [this](uint32_t entry) {
        if (entry == RAMCODE_ENTRY_RAM_CHECK) {
            R(0) = 4000;
        }
    };
    ASSERT_TRUE(RAMCODE_Prepare(t)) << testing::PrintToString(report.errors);
    EXPECT_EQ(report.lines,
              (std::vector<std::string>{"RAM check found 5 KB target RAM instead of 8 KB", "RAM tested O.K."}));
    const BufferPlan plan = RAMCODE_GetPlan();
    EXPECT_EQ(plan.offset + plan.size, 5u * 1024);

    // Too little RAM for a buffer behind the image.
    RAMCODE_Release();
    report.lines.clear();
    t.ramSize = 700;
    EXPECT_FALSE(RAMCODE_Prepare(t));
    EXPECT_EQ(report.errors, std::vector<std::string>{"Not enough target RAM available"});
    EXPECT_FALSE(RAMCODE_IsPrepared());
}

// Only the first 0x400 bytes keep their data, so the first mismatch is at kRam + 0x400. The write
// line shows the pattern words in the wiring's byte order, and the count is the 1024 good bytes.
TEST_F(RamCodeTest, RamThatDoesNotHoldItsDataFailsWithFourLines)
{
    for (bool bigEndian : {false, true}) {
        arm.memory.clear();
        arm.memory.addRam(kRam, 0x400);
        arm.memory.addFlash(kRam + 0x400, 0x400, 0);  // reads 0 whatever is written
        report.errors.clear();
        t.configCode = bigEndian ? 111601 : 111600;
        EXPECT_FALSE(RAMCODE_Prepare(t));
        // The pattern at 0x400: bytes 0x400 % 255 = 4, 5, 6, ...
        const char* write = bigEndian ? "Write: 0x04050607 08090A0B" : "Write: 0x07060504 0B0A0908";
        EXPECT_EQ(report.errors, (std::vector<std::string>{"RAM check failed @ address 0x00200400.", write,
                                                           "Read: 0x00000000 00000000",
                                                           "(1024 bytes of RAM have been checked successfully)"}));
        EXPECT_FALSE(RAMCODE_IsPrepared());
    }
}

// On x16 a unit is 2 bytes. The first two blocks, 2 bytes apart, join into 0x10000000..0x1000000F,
// which is 8 units. The 4-byte gap 0x1000000D..0x10000010 starts a new chunk at 0x10000010, whose
// 8 bytes are 4 units.
TEST_F(RamCodeTest, ChunksFollowTheProgrammingUnitAndTheGaps)
{
    RecordProgramRuns();
    MemAreaPtr image = MEMAREA_Create();
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    // 2 bytes apart: one chunk with 0xFF in the gap; 4 bytes apart: two.
    ASSERT_EQ(MEMAREA_AddData(*image, 0x10000001, bytes), 0);  // to 0x10000005
    ASSERT_EQ(MEMAREA_AddData(*image, 0x10000008, bytes), 0);  // to 0x1000000C
    ASSERT_EQ(MEMAREA_AddData(*image, 0x10000011, bytes), 0);  // to 0x10000015
    ASSERT_EQ(RAMCODE_Program(t, *image), 0) << testing::PrintToString(report.errors);
    EXPECT_EQ(programRuns, (std::vector<std::pair<uint32_t, uint32_t>>{{0x10000000, 16 / 2}, {0x10000010, 8 / 2}}));
    // The last chunk went to the buffer with 0xFF to the unit boundaries.
    std::vector<uint8_t> buffer(8);
    arm.memory.read(kRam + RAMCODE_GetPlan().offset, buffer);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0xFF, 1, 2, 3, 4, 5, 0xFF, 0xFF}));
}

// The 0x20 bytes from 0x10001FF0 straddle the sector start 0x10002000; AMD sends them as one run
// of 0x10 units, and the later 16 bytes as 8 units. The extended algorithm aligns 0x10001FF0 down
// to 0x10001FE0, splits at 0x10002000 and pads to 32 bytes, so each run is 0x10 units.
TEST_F(RamCodeTest, ChunksStayInTheirSectorUnlessTheyMayCross)
{
    RecordProgramRuns();
    MemAreaPtr image = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_AddFilled(*image, 0x10001FF0, 0x20, 0), 0);
    ASSERT_EQ(MEMAREA_AddFilled(*image, 0x1000A000, 0x10, 0), 0);
    // AMD: chunks may cross sectors.
    ASSERT_EQ(RAMCODE_Program(t, *image), 0);
    EXPECT_EQ(programRuns, (std::vector<std::pair<uint32_t, uint32_t>>{{0x10001FF0, 0x10}, {0x1000A000, 8}}));
    // AMD (Extended): one chunk per sector with data, 32-byte units; empty
    // sectors are skipped.
    RAMCODE_Release();
    programRuns.clear();
    t.configCode = 1611600;
    ASSERT_EQ(RAMCODE_Program(t, *image), 0);
    EXPECT_EQ(programRuns,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x10001FE0, 0x10}, {0x10002000, 0x10}, {0x1000A000, 0x10}}));
    EXPECT_TRUE(arm.called("WriteReg", {6, 0x10002000}));  // the sector start of the second chunk
}

// Every entry except the RAM check returns the case's code in R0 and 0x10000008 in R1. Program
// reports at R1, while erase reports at sector 1's start 0x10002000. Positive codes map to fixed
// texts, with 9 and 77 both unspecified. Negative codes get texts prefixed with the algorithm from
// the code, and -3 falls back to its number.
TEST_F(RamCodeTest, ResultCodesEndInTheOperationsTexts)
{
    MemAreaPtr image = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_AddFilled(*image, 0x10000000, 0x10, 0), 0);
    struct Case {
        uint32_t code;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {111600, 1, "block verification error"},
        {111600, 5, "program 1 over 0"},
        {111600, 8, "no flash memory"},
        {111600, 9, "unspecified error"},
        {111600, 77, "unspecified error"},
        {211600, -0x30, "Algo2: Command sequence error"},
        {1021600, -0x120000, "Algo10: Block Lock-Bit detected"},
        {111600, -3, "Algo1: Unspecified error #3"},
    };
    for (const Case& c : cases) {
        // Releasing first makes each case prepare again for its own code.
        RAMCODE_Release();
        report.errors.clear();
        t.configCode = c.code;
        routine = [this, &c](uint32_t entry) {
            if (entry != RAMCODE_ENTRY_RAM_CHECK) {
                R(0) = static_cast<uint32_t>(c.result);
                R(1) = 0x10000008;
            }
        };
        EXPECT_EQ(RAMCODE_Program(t, *image), -1);
        EXPECT_EQ(report.errors,
                  std::vector<std::string>{std::string("Programming failed @ address 0x10000008 (") + c.text + ")"});
        report.errors.clear();
        EXPECT_EQ(RAMCODE_EraseSector(t, 1), -1);
        EXPECT_EQ(report.errors, std::vector<std::string>{std::string("Failed to erase sector 1 @ address 0x10002000 (")
                                                          + c.text + ")"});
    }
    // The erase entry's registers: R0 = 1 and the erase kinds for the sector.
    EXPECT_TRUE(arm.called("WriteReg", {0, RAMCODE_ERASE_SECTOR}));
    EXPECT_TRUE(arm.called("WriteReg", {1, 0x10000000}));
    EXPECT_TRUE(arm.called("WriteReg", {2, 0x10002000}));
}

// Items are 32-bit words: 0x30002 bytes round up to 0xC001 words, split into 0x8000 words (0x20000
// bytes) and 0x4001 words at 0x10020000. R2 returns the words left. The second piece leaves
// 0x3FFF, so 2 words were blank and the first non-blank word is at 0x10020000 + 8, with R0 as its
// value.
TEST_F(RamCodeTest, BlankCheckPiecesAndCrcRegisters)
{
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    routine = [&](uint32_t entry) {
        if (entry == RAMCODE_ENTRY_BLANK_CHECK) {
            pieces.emplace_back(R(1), R(2));
            // The second piece is not blank from its third word.
            R(2) = pieces.size() == 2 ? R(2) - 2 : 0;
            R(0) = 0x12345678;
        }
    };
    BlankCheckResult result;
    ASSERT_EQ(RAMCODE_BlankCheck(t, 0x10000000, 0x30002, result), 0);
    EXPECT_EQ(pieces, (std::vector<std::pair<uint32_t, uint32_t>>{{0x10000000, 0x8000}, {0x10020000, 0x4001}}));
    EXPECT_FALSE(result.blank);
    EXPECT_EQ(result.addr, 0x10020008u);
    EXPECT_EQ(result.value, 0x12345678u);

    // More words left than were passed.
    routine = [this](uint32_t entry) {
        if (entry == RAMCODE_ENTRY_BLANK_CHECK) {
            R(2) = 5;
        }
    };
    // 8 bytes are 2 words, so a reply of 5 words left becomes an error, while the call still
    // returns 0.
    ASSERT_EQ(RAMCODE_BlankCheck(t, 0x10000000, 8, result), 0);
    EXPECT_FALSE(result.blank);
    EXPECT_EQ(report.errors, std::vector<std::string>{"NumItemsLeft is greater than number of tested items after "
                                                      "blank check.\nAddress range: 0x10000000 - 0x10000007, Items: "
                                                      "0x5 > 0x2 !"});

    routine = [this](uint32_t entry) {
        if (entry == RAMCODE_ENTRY_CRC) {
            R(0) = ~R(0) ^ R(1) ^ R(2) ^ R(3);
        }
    };
    // The routine shows the registers: R0 in is the crc, R1 is the start, R2 is 0x100 and R3 is
    // 0xEDB88320, the reflected CRC-32 polynomial. The crc out is R0 after the entry.
    uint32_t crc = 0x11111111;
    ASSERT_EQ(RAMCODE_Crc(t, 0x10000000, 0x100, crc), 0);
    EXPECT_EQ(crc, ~0x11111111u ^ 0x10000000 ^ 0x100 ^ 0xEDB88320);
}

}  // namespace
