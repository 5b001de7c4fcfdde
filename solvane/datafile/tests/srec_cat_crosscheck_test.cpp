// Cross-checks of our readers and writers with srec_cat, an independent
// implementation of the same formats: what we write it must read at the
// same addresses, and what it writes we must read.
#include "MemAreaTestUtil.h"
#include "TempFolder.h"

#include "datafile/DataFormats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct ImageCase {
    const char* name;
    Layout layout;
};

// Each layout straddles a boundary where an address format needs a different record or wider
// address: 64 KB, 1 MB, 16 MB (the limit of a three-byte S2 address) and the 2 GB point, with
// HighAddresses ending exactly at 0xFFFFFFFF.
const ImageCase kImages[] = {
    {"SparseWithGaps", {{0, 1}, {0x21, 0x3F}, {0x1000, 0x1234}, {0xFEF0, 0x31}}},
    {"Across64K", {{0xFFF0, 0x40}, {0x1FFF7, 0x20}, {0x3FF00, 0x300}}},
    {"AcrossOneMegabyte", {{0xFFFF8, 0x10}, {0x100100, 0x10}, {0x10FFF0, 0x40}}},
    {"Across16M", {{0xFFFFF0, 0x30}, {0x1000100, 2}, {0x1FFFFFF, 2}}},
    {"HighAddresses", {{0x08000000, 0x20011}, {0x7FFFFFFF, 3}, {0xFFFFFF00, 0x100}}},
};

class SrecCat : public testing::TestWithParam<ImageCase> {
protected:
    void SetUp() override
    {
        // Any nonzero exit status, including a missing program, skips every test of the instance
        // before an image is built.
        if (std::system("srec_cat -VERSion > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
        }
        // Fills the shared image with the pattern over each area of the case; if any area is
        // refused, SetUp stops and the test body does not run.
        for (auto [start, size] : GetParam().layout) {
            ASSERT_EQ(addPattern(*image, start, size), 0);
        }
    }

    static void run(const std::string& arguments)
    {
        // The tool's output is discarded, so only its exit status decides; the command is shown on
        // failure.
        const std::string command = "srec_cat " + arguments + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Reads the file into a fresh area and requires the case's exact layout and pattern bytes, so
    // a shifted address or a merged or split area fails.
    void expectImage(int (*reader)(memarea&, const std::string&, std::string&, const DataProgress&),
                     const std::string& path)
    {
        auto back = MEMAREA_Create();
        std::string error;
        ASSERT_EQ(reader(*back, path, error, {}), 0) << error;
        EXPECT_EQ(layoutOf(*back), GetParam().layout);
        EXPECT_TRUE(holdsPattern(*back));
    }

    TempFolder folder;
    MemAreaPtr image = MEMAREA_Create();
};

TEST_P(SrecCat, ReadsOurIntelHexAtTheWrittenAddresses)
{
    std::string error;
    ASSERT_EQ(HEX_Write(*image, folder.file("ours.hex"), error), 0) << error;
    // srec_cat converts our Intel HEX to S-records and our SREC reader checks them, so both
    // formats must agree on every address.
    run(folder.file("ours.hex") + " -Intel -o " + folder.file("theirs.srec") + " -Motorola");
    expectImage(SREC_Read, folder.file("theirs.srec"));
}

TEST_P(SrecCat, ReadsOurSRecords)
{
    std::string error;
    ASSERT_EQ(SREC_Write(*image, folder.file("ours.mot"), error), 0) << error;
    run(folder.file("ours.mot") + " -Motorola -o " + folder.file("theirs.hex") + " -Intel");
    expectImage(HEX_Read, folder.file("theirs.hex"));
}

TEST_P(SrecCat, FillsGapsOfOurBinaryTheSameWay)
{
    const uint32_t first = MEMAREA_GetFirstAddr(*image);
    const uint32_t last = MEMAREA_GetLastAddr(*image);
    // Across16M spans 0xFFFFF0..0x2000000, 0x1000010 bytes, and runs; HighAddresses spans
    // 0x08000000..0xFFFFFFFF and is skipped.
    if (uint64_t{last} - first > 0x2000000) {
        GTEST_SKIP() << "span too large for a binary file";
    }
    std::string error;
    ASSERT_EQ(BIN_Write(*image, folder.file("ours.bin"), first, last, error), 0) << error;
    ASSERT_EQ(SREC_Write(*image, folder.file("ours.mot"), error), 0) << error;
    char range[64];
    // The end is exclusive and is computed in 64 bits because last may be 0xFFFFFFFF; for
    // SparseWithGaps this gives " -fill 0xFF 0x0 0xFF21 -offset -0x0". The offset moves first to
    // file offset 0, as BIN_Write does.
    std::snprintf(range, sizeof range, " -fill 0xFF 0x%X 0x%llX -offset -0x%X", first,
                  static_cast<unsigned long long>(last) + 1, first);
    run(folder.file("ours.mot") + " -Motorola" + range + " -o " + folder.file("theirs.bin") + " -binary");
    EXPECT_TRUE(TempFolder::read(folder.file("ours.bin")) == TempFolder::read(folder.file("theirs.bin")));
}

TEST_P(SrecCat, WritesFilesWeRead)
{
    std::string inputs;
    for (auto [start, size] : GetParam().layout) {
        // Each area becomes a raw file named by its decimal start and is placed by -offset, so
        // srec_cat alone decides how the records are laid out.
        const auto bytes = patternBytes(start, size);
        const std::string piece =
            folder.write("piece" + std::to_string(start) + ".bin", std::string(bytes.begin(), bytes.end()));
        char offset[32];
        std::snprintf(offset, sizeof offset, " -offset 0x%X ", start);
        inputs += piece + " -binary" + offset;
    }
    run(inputs + "-o " + folder.file("theirs.hex") + " -Intel");
    expectImage(HEX_Read, folder.file("theirs.hex"));
    // Blocks of 255 bytes, the largest a one-byte record count allows.
    run(inputs + "-o " + folder.file("long.hex") + " -Intel -Output_Block_Size 255");
    expectImage(HEX_Read, folder.file("long.hex"));
    run(inputs + "-o " + folder.file("theirs.srec") + " -Motorola");
    expectImage(SREC_Read, folder.file("theirs.srec"));
    // An address length of 4 forces S3 records even for areas below 64 KB.
    run(inputs + "-o " + folder.file("theirs.s37") + " -Motorola -Address_Length 4");
    expectImage(SREC_Read, folder.file("theirs.s37"));
}

INSTANTIATE_TEST_SUITE_P(Images, SrecCat, testing::ValuesIn(kImages), CaseName());

}  // namespace
