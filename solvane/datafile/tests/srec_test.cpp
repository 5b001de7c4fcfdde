/*
 * Tests the S-record reader and writer. Each read case writes its text to a temporary file and
 * reads it into an empty area. It then checks the return code, the exact message with its
 * one-based line, and which areas were kept. The writer tests check which record type each address
 * gets, and that a round trip keeps every address and byte, including a pending edit.
 */
#include "MemAreaTestUtil.h"
#include "RecordBuilder.h"
#include "TempFolder.h"

#include "datafile/DataFormats.h"

#include <gtest/gtest.h>

namespace {

// result is 0 on success, -4 when the first line is not an S-record and -5 for a fault inside a
// line. layout holds the areas still loaded, so a failure keeps the records before it.
struct SrecReadCase {
    const char* name;
    std::string text;
    int result;
    std::string error;
    Layout layout;
};

class SrecRead : public testing::TestWithParam<SrecReadCase> {};

TEST_P(SrecRead, ReadsRecordsOrReportsTheLine)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    std::string error;
    EXPECT_EQ(SREC_Read(*image, folder.write("in.mot", GetParam().text), error), GetParam().result);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(layoutOf(*image), GetParam().layout);
}

// kS1 covers 0x100..0x10F, so a record at 0x10F overlaps it.
const std::string kS1 = srecRecord('1', 2, 0x100, std::vector<uint8_t>(16, 0xA5));
const std::string kS9 = srecRecord('9', 2, 0, {});

// In S5030001FF the sum 03+00+01 is 04, whose complement is FB, not FF. An ignored record's
// checksum is still tested. In S1040010a546 the sum 04+00+10+A5 is B9, whose complement is 46, so
// lower-case hex is accepted. S1 needs a count of at least 3: two address bytes and the checksum.
// Ctrl-Z ends reading, so later junk is never parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SrecRead,
    testing::Values(
        SrecReadCase{"AllDataTypes",
                     kS1 + srecRecord('2', 3, 0x123456, {3}) + srecRecord('3', 4, 0x80000000, {4, 5}) + kS9,
                     0,
                     "",
                     {{0x100, 16}, {0x123456, 1}, {0x80000000, 2}}},
        SrecReadCase{"HeaderCountAndStartRecordsIgnored",
                     srecRecord('0', 2, 0, {'H', 'D', 'R'}) + kS1 + srecRecord('5', 2, 1, {})
                         + srecRecord('7', 4, 0x100, {}) + srecRecord('8', 3, 0x100, {}) + kS9,
                     0,
                     "",
                     {{0x100, 16}}},
        SrecReadCase{"IgnoredRecordChecksumTested",
                     kS1 + "S5030001FF\r\n",
                     -5,
                     "Error in line 2: Checksum error !",
                     {{0x100, 16}}},
        SrecReadCase{"LeadingBlankLine", "\r\n" + kS1, -4, "Error in line 1: Not a mot file", {}},
        SrecReadCase{"EmptyFile", "", -4, "Error in line 1: Not a mot file", {}},
        SrecReadCase{"BlankLineInside", kS1 + "\r\n" + kS9, -5, "Error in line 2: Unexpected character", {{0x100, 16}}},
        SrecReadCase{"ControlCharacterAsType",
                     "S\x01"
                     "030000FC\r\n",
                     -5,
                     "Error in line 1: Unexpected character",
                     {}},
        SrecReadCase{
            "CountTooSmall", "S10200FD\r\n", -5, "Error in line 1: Byte count 0x02 too small for an S1 record", {}},
        SrecReadCase{"ChecksumError", "S104000001FF\r\n", -5, "Error in line 1: Checksum error !", {}},
        SrecReadCase{
            "BadHexCharacter", "S1040000Z1FF\r\n", -5, "Error in line 1: Expected Hex character : 0..9, A..F", {}},
        SrecReadCase{
            "Overlap", kS1 + srecRecord('1', 2, 0x10F, {1}), -5, "Error in line 2: Areas overlap", {{0x100, 16}}},
        SrecReadCase{"BeyondTop",
                     srecRecord('3', 4, 0xFFFFFFFF, {1, 2}),
                     -5,
                     "Error in line 1: Data beyond address 0xFFFFFFFF",
                     {}},
        SrecReadCase{"JunkAfterRecord",
                     kS1.substr(0, kS1.size() - 2) + " \r\n",
                     -5,
                     "Error in line 1: Expected CR or LF",
                     {{0x100, 16}}},
        SrecReadCase{"CtrlZEndsTheFile", kS1 + "\x1A" + "junk", 0, "", {{0x100, 16}}},
        SrecReadCase{"LowerCaseAndLfOnly", "S1040010a546\n", 0, "", {{0x10, 1}}}),
    CaseName());

// The block at 0xFFF0 ends at 0x1000F, so it needs S2 even though its start fits in 16 bits.
// 0x12345678 needs S3. S9030000FC is count 3 and address 0, with checksum ~(03) = FC.
TEST(SrecWrite, RecordTypeFollowsTheLastAddressOfEachRecord)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    const std::vector<uint8_t> block(32, 0x5A);
    MEMAREA_AddData(*image, 0x10, std::vector<uint8_t>{1});
    MEMAREA_AddData(*image, 0xFFF0, block);
    MEMAREA_AddData(*image, 0x12345678, std::vector<uint8_t>{2});
    std::string error;
    ASSERT_EQ(SREC_Write(*image, folder.file("out.mot"), error), 0) << error;
    EXPECT_EQ(TempFolder::read(folder.file("out.mot")), srecRecord('1', 2, 0x10, {1})
                                                            + srecRecord('2', 3, 0xFFF0, block)
                                                            + srecRecord('3', 4, 0x12345678, {2}) + "S9030000FC\r\n");

    // Even an empty area yields the terminating S9 record.
    auto empty = MEMAREA_Create();
    ASSERT_EQ(SREC_Write(*empty, folder.file("empty.mot"), error), 0);
    EXPECT_EQ(TempFolder::read(folder.file("empty.mot")), "S9030000FC\r\n");
}

TEST(SrecWrite, RoundTripKeepsAddressesAndBytes)
{
    TempFolder folder;
    // The 100000-byte area makes the writer split a long run into many records, and the last area
    // ends exactly at 0xFFFFFFFF.
    const Layout layout{{0, 1}, {0xFFF0, 0x40}, {0xFFFFF0, 0x30}, {0x20000000, 100000}, {0xFFFFFF00, 0x100}};
    auto image = MEMAREA_Create();
    for (auto [start, size] : layout) {
        addPattern(*image, start, size);
    }
    MEMAREA_AddEdit(*image, 0x1000, 0x77);  // committed by the writer
    std::string error;
    ASSERT_EQ(SREC_Write(*image, folder.file("out.srec"), error), 0) << error;
    // A change count of 0 shows that writing committed the edit.
    EXPECT_EQ(MEMAREA_GetChangeCount(*image), 0u);
    auto back = MEMAREA_Create();
    ASSERT_EQ(SREC_Read(*back, folder.file("out.srec"), error), 0) << error;
    EXPECT_EQ(MEMAREA_ReadByte(*back, 0x1000), 0x77);
    // 0x1000 lies in the gap after {0, 1}, so the edit came back as its own one-byte area.
    // Removing it must leave exactly the original layout.
    MEMAREA_DeleteRange(*back, 0x1000, 0x1000);
    EXPECT_EQ(layoutOf(*back), layout);
    EXPECT_TRUE(holdsPattern(*back));
}

}  // namespace
