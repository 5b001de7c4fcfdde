/*
 * Checks the Intel HEX reader and writer through temporary files. Each read case gives a text, the
 * return code, the exact error message and the ranges the image holds afterwards, which shows that
 * records read before a failing line stay in the image. The codes seen here are 0 for success, -1
 * when a file cannot be opened or written, -4 when the text does not start with a record and -5
 * for any later error. Write tests compare the file text byte for byte, and round trips write
 * pattern-filled images and read them back to check that every base change puts bytes at their
 * addresses.
 */
#include "MemAreaTestUtil.h"
#include "RecordBuilder.h"
#include "TempFolder.h"

#include "datafile/DataFormats.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Drops the two-character line end that each hexRecord string carries, so a case can append junk
// or Ctrl-Z right after the checksum; the record must be at least two characters long.
std::string withoutLineEnd(std::string record)
{
    return record.substr(0, record.size() - 2);
}

struct HexReadCase {
    const char* name;
    std::string text;
    int result;
    std::string error;
    // Ranges in the image after HEX_Read returns, checked on failure as well as on success.
    Layout layout;
};

class HexRead : public testing::TestWithParam<HexReadCase> {};

TEST_P(HexRead, ReadsRecordsOrReportsTheLine)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    std::string error;
    EXPECT_EQ(HEX_Read(*image, folder.write("in.hex", GetParam().text), error), GetParam().result);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(layoutOf(*image), GetParam().layout);
}

// A type 0 data record of four bytes at 0x100 and a type 1 end record, shared by the cases below.
const std::string kRecord = hexRecord(0, 0x100, {1, 2, 3, 4});
const std::string kEnd = hexRecord(1, 0, {});

INSTANTIATE_TEST_SUITE_P(
    Cases, HexRead,
    testing::Values(
        HexReadCase{"DataAndEndRecord", kRecord + kEnd, 0, "", {{0x100, 4}}},
        HexReadCase{"LeadingBlankLine", "\r\n" + kRecord, -4, "Error in line 1: Not a hex file", {}},
        HexReadCase{"LeadingSpace", " " + kRecord, -4, "Error in line 1: Not a hex file", {}},
        HexReadCase{"EmptyFile", "", -4, "Error in line 1: Not a hex file", {}},
        HexReadCase{"BlankLinesCountInTheLineNumber",
                    kRecord + "\r\n\n" + ":0100000002FF\r\n",
                    -5,
                    "Error in line 4: Checksum error !\nExpected: 0xFD, found: 0xFF",
                    {{0x100, 4}}},
        HexReadCase{"Overlap",
                    hexRecord(0, 0x10, {1, 2}) + hexRecord(0, 0x11, {3}),
                    -5,
                    "Error in line 2: Areas overlap",
                    {{0x10, 2}}},
        HexReadCase{
            "BadHexCharacter", ":0G000000FF\r\n", -5, "Error in line 1: Expected Hex character : 0..9, A..F", {}},
        HexReadCase{
            "TruncatedRecord", ":04010000010203", -5, "Error in line 1: Expected Hex character : 0..9, A..F", {}},
        HexReadCase{"MissingColon",
                    kRecord + "X00000001FF\r\n",
                    -5,
                    "Error in line 2: Unexpected character (Expected: :, Found: X)",
                    {{0x100, 4}}},
        HexReadCase{"NulIsNoEndOfFile",
                    kRecord + std::string(1, '\0') + kEnd,
                    -5,
                    "Error in line 2: Unexpected character (Expected: :, Found: <0x00>)",
                    {{0x100, 4}}},
        HexReadCase{"JunkAfterRecord",
                    withoutLineEnd(kRecord) + "x\r\n",
                    -5,
                    "Error in line 1: Expected CR or LF",
                    {{0x100, 4}}},
        HexReadCase{"UnknownType", hexRecord(6, 0, {}), -5, "Error in line 1: Unknown record !", {}},
        HexReadCase{"ShortExtendedAddress",
                    hexRecord(4, 0, {1}),
                    -5,
                    "Error in line 1: Extended address record needs 2 data bytes",
                    {}},
        HexReadCase{"CtrlZEndsTheFile", kRecord + "\x1A" + "garbage", 0, "", {{0x100, 4}}},
        HexReadCase{"CtrlZRightAfterRecord", withoutLineEnd(kRecord) + "\x1A", 0, "", {{0x100, 4}}},
        HexReadCase{"ReadsOnAfterEndRecord", kEnd + hexRecord(0, 0x20, {5}), 0, "", {{0x20, 1}}},
        HexReadCase{"BasesReplaceEachOther",
                    hexRecord(2, 0, {0x10, 0x00}) + hexRecord(0, 0, {1}) + hexRecord(4, 0, {0x00, 0x20})
                        + hexRecord(0, 5, {2}) + hexRecord(2, 0, {0x00, 0x01}) + hexRecord(0, 0, {3}),
                    0,
                    "",
                    {{0x10, 1}, {0x10000, 1}, {0x200005, 1}}},
        HexReadCase{
            "TypeFFIsLinearBase", hexRecord(0xFF, 0, {0x12, 0x34}) + hexRecord(0, 0x10, {1}), 0, "", {{0x12340010, 1}}},
        HexReadCase{"RecordRunsOnAcross64K", hexRecord(0, 0xFFFF, {1, 2}), 0, "", {{0xFFFF, 2}}},
        HexReadCase{"BeyondTop",
                    hexRecord(4, 0, {0xFF, 0xFF}) + hexRecord(0, 0xFFFF, {1, 2}),
                    -5,
                    "Error in line 2: Data beyond address 0xFFFFFFFF",
                    {}},
        HexReadCase{"LowerCaseAndLfOnly", ":0100100041ae\n:00000001ff\n", 0, "", {{0x10, 1}}}),
    CaseName());

// 150000 spaces follow the first record before its line ends; the reader must read on to the
// records after them and leave the change count at 0.
TEST(HexRead, LongWhiteSpaceRunsDoNotEndTheFile)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    std::string error;
    const std::string text = kRecord + std::string(150000, ' ') + "\n" + hexRecord(0, 0x200, {9}) + kEnd;
    EXPECT_EQ(HEX_Read(*image, folder.write("in.hex", text), error), 0) << error;
    EXPECT_EQ(layoutOf(*image), (Layout{{0x100, 4}, {0x200, 1}}));
    EXPECT_EQ(MEMAREA_GetChangeCount(*image), 0u);
}

TEST(HexRead, OpenErrorsNameTheFileAndTheReason)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    const std::string missing = folder.file("missing.hex");
    const std::string noFolder = folder.file("none/x.hex");
    // The four paths fail for different reasons: a missing file, a missing folder, an empty name
    // inside the folder and an empty path, each with its own message after the bracketed path.
    const std::pair<std::string, std::string> cases[] = {
        {missing, "Could not open file [" + missing + "]\nFile not found!"},
        {noFolder, "Could not open file [" + noFolder + "]\nPath not found!"},
        {folder.file(""), "Could not open file [" + folder.file("") + "]\nAccess is denied!"},
        {"", "Could not open file []\nThe filename syntax is incorrect!"},
    };
    for (const auto& [path, text] : cases) {
        std::string error;
        EXPECT_EQ(HEX_Read(*image, path, error), -1) << path;
        EXPECT_EQ(error, text);
    }
}

// 40 bytes at 0x08000000 need a type 4 record carrying 0x0800 (0x08000000 >> 16); the data then
// follows as a 32-byte record at offset 0 and an 8-byte record at offset 0x20, before the end
// record.
TEST(HexWrite, HighAddressesGetALinearBaseRecord)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    std::vector<uint8_t> bytes(40);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    MEMAREA_AddData(*image, 0x08000000, bytes);
    std::string error;
    ASSERT_EQ(HEX_Write(*image, folder.file("out.hex"), error), 0) << error;
    EXPECT_EQ(TempFolder::read(folder.file("out.hex")),
              ":020000040800F2\r\n" + hexRecord(0, 0, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32))
                  + hexRecord(0, 0x20, std::vector<uint8_t>(bytes.begin() + 32, bytes.end())) + ":00000001FF\r\n");
}

// 0xFF00 is written without any base record; 0x10000 gets a type 2 record carrying 0x1000, since
// 0x1000 << 4 = 0x10000, and its data then sits at offset 0.
TEST(HexWrite, SegmentBaseBelowOneMegabyteAndNoneBelow0xFF00)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    MEMAREA_AddData(*image, 0xFF00, std::vector<uint8_t>{1});
    MEMAREA_AddData(*image, 0x10000, std::vector<uint8_t>{2});
    std::string error;
    ASSERT_EQ(HEX_Write(*image, folder.file("out.hex"), error), 0) << error;
    EXPECT_EQ(TempFolder::read(folder.file("out.hex")),
              hexRecord(0, 0xFF00, {1}) + ":020000021000EC\r\n" + hexRecord(0, 0, {2}) + ":00000001FF\r\n");

    // An image without data still gets the end record and nothing else.
    auto empty = MEMAREA_Create();
    ASSERT_EQ(HEX_Write(*empty, folder.file("empty.hex"), error), 0);
    EXPECT_EQ(TempFolder::read(folder.file("empty.hex")), ":00000001FF\r\n");
}

// Images whose records meet every base change the writer makes.
struct RoundTripCase {
    const char* name;
    Layout layout;
};

class HexRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// addPattern stores at each address a value derived from that address, so holdsPattern can check
// after the round trip that no byte moved.
TEST_P(HexRoundTrip, ReadsBackAtTheWrittenAddresses)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    for (auto [start, size] : GetParam().layout) {
        ASSERT_EQ(addPattern(*image, start, size), 0);
    }
    std::string error;
    ASSERT_EQ(HEX_Write(*image, folder.file("out.hex"), error), 0) << error;
    auto back = MEMAREA_Create();
    ASSERT_EQ(HEX_Read(*back, folder.file("out.hex"), error), 0) << error;
    EXPECT_EQ(layoutOf(*back), GetParam().layout);
    EXPECT_TRUE(holdsPattern(*back));
}

// SparseLow needs no base at all; Across64K crosses 0x10000 inside a range and between ranges;
// SegmentToLinear crosses 1 MiB and puts 0x10FFF0 just above 0x10FFEF, the highest address a type
// 2 base reaches (0xFFFF << 4 plus 0xFFFF); Across16M crosses 0x1000000; TopOfSpace ends at
// 0xFFFFFFFF; Large spans more than four 64 KiB bases.
INSTANTIATE_TEST_SUITE_P(Images, HexRoundTrip,
                         testing::Values(RoundTripCase{"SparseLow", Layout{{0, 1}, {0x21, 0x3F}, {0xFEF0, 0x31}}},
                                         RoundTripCase{"Across64K", Layout{{0xFFF0, 0x40}, {0x1FFF7, 0x20}}},
                                         RoundTripCase{"SegmentToLinear",
                                                       Layout{{0xFFFF8, 0x10}, {0x100100, 0x10}, {0x10FFF0, 0x40}}},
                                         RoundTripCase{"Across16M", Layout{{0xFFFFF0, 0x30}}},
                                         RoundTripCase{"TopOfSpace", Layout{{0x7FFFFFFF, 3}, {0xFFFFFF00, 0x100}}},
                                         RoundTripCase{"Large", Layout{{0x20000, 300000}}}),
                         CaseName());

TEST(HexWrite, FailureLeavesTheOldFileAndTheModifiedMark)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    MEMAREA_AddData(*image, 0, std::vector<uint8_t>{1});
    MEMAREA_AddEdit(*image, 0, 7);
    const uint32_t before = MEMAREA_GetChangeCount(*image);
    std::string error;
    const std::string path = folder.file("none/out.hex");
    EXPECT_EQ(HEX_Write(*image, path, error), -1);
    EXPECT_EQ(error, "Could not write file.\n" + path);
    // A failed write keeps the change count it had, so the pending edit still marks the image as
    // modified.
    EXPECT_EQ(MEMAREA_GetChangeCount(*image), before);

    EXPECT_EQ(HEX_Write(*image, "", error), -1);
    EXPECT_EQ(error, "Could not write file. Invalid filename.");

    // The file is made read-only before the write; its old content must survive, and the message
    // ends with the path.
    const std::string readOnly = folder.write("ro.hex", "old");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(HEX_Write(*image, readOnly, error), -1);
    EXPECT_EQ(error, "Could not write file. File has read only attribute.\n" + readOnly);
    EXPECT_EQ(TempFolder::read(readOnly), "old");
}

}  // namespace
