/*
 * Tests the binary reader and the binary and C-array writers through BIN_Read, BIN_Write and
 * CARRAY_Write. The images hold patternAt bytes, so any shifted or cut byte shows up. The read
 * tests check the resulting layout, the change count, the progress calls, the limit at the top of
 * the 32-bit space and the text for a missing file. The write tests check that gaps are filled
 * with 0xFF, that output is clipped to the requested range and the exact text of the C array.
 */
#include "MemAreaTestUtil.h"
#include "TempFolder.h"

#include "datafile/DataFormats.h"

#include <gtest/gtest.h>

namespace {

TEST(BinaryRead, WholeFileBecomesOneRange)
{
    TempFolder folder;
    const auto bytes = patternBytes(0x08000000, 100000);
    const std::string path = folder.write("in.bin", std::string(bytes.begin(), bytes.end()));
    auto image = MEMAREA_Create();
    std::string error;
    int calls = 0;
    ASSERT_EQ(BIN_Read(*image, path, 0x08000000, error, [&](uint32_t, uint32_t) { ++calls; }), 0) << error;
    EXPECT_EQ(layoutOf(*image), (Layout{{0x08000000, 100000}}));
    EXPECT_TRUE(holdsPattern(*image));
    EXPECT_EQ(MEMAREA_GetChangeCount(*image), 0u);
    // 100000 bytes make three full 32768-byte pieces plus one of 1696 bytes, so there are at least
    // four calls.
    EXPECT_GE(calls, 4);  // one call per 32 KB piece
}

TEST(BinaryRead, EmptyFilesOpenErrorsAndTheTopOfTheSpace)
{
    TempFolder folder;
    auto image = MEMAREA_Create();
    std::string error;
    EXPECT_EQ(BIN_Read(*image, folder.write("empty.bin", ""), 0, error), 0);
    EXPECT_EQ(MEMAREA_GetNumRanges(*image), 0u);

    // Four bytes from 0xFFFFFFFE would reach 0x100000001, past the 32-bit space.
    EXPECT_EQ(BIN_Read(*image, folder.write("four.bin", "abcd"), 0xFFFFFFFE, error), -5);
    EXPECT_EQ(error, "Data beyond address 0xFFFFFFFF");

    const std::string missing = folder.file("missing.bin");
    EXPECT_EQ(BIN_Read(*image, missing, 0, error), -1);
    EXPECT_EQ(error, "Could not open file [" + missing + "]\nFile not found!");
}

class BinaryWrite : public testing::Test {
protected:
    void SetUp() override
    {
        addPattern(*image, 0x100, 0x100);
        addPattern(*image, 0x300, 0x100);
    }
    std::string write(uint32_t start, uint32_t end)
    {
        std::string error;
        EXPECT_EQ(BIN_Write(*image, folder.file("out.bin"), start, end, error), 0) << error;
        return TempFolder::read(folder.file("out.bin"));
    }
    static std::string pattern(uint32_t addr, uint32_t size)
    {
        const auto bytes = patternBytes(addr, size);
        return {bytes.begin(), bytes.end()};
    }

    TempFolder folder;
    MemAreaPtr image = MEMAREA_Create();
};

TEST_F(BinaryWrite, GapsBecomeBlankAndNothingFollowsTheLastData)
{
    // Output begins at the requested start even before the first data, filled with 0xFF. It stops
    // after the last data byte, although the requested end is 0xFFFF.
    EXPECT_EQ(write(0, 0xFFFF),
              std::string(0x100, '\xFF') + pattern(0x100, 0x100) + std::string(0x100, '\xFF') + pattern(0x300, 0x100));
    // 0x180..0x37F clips both ranges: the last 0x80 bytes of the first, the whole 0x100-byte gap,
    // then the first 0x80 bytes of the second.
    EXPECT_EQ(write(0x180, 0x37F), pattern(0x180, 0x80) + std::string(0x100, '\xFF') + pattern(0x300, 0x80));
    // A requested range without any data gives an empty file.
    EXPECT_EQ(write(0x500, 0x600), "");
}

TEST_F(BinaryWrite, CArrayHoldsEveryAddressOfTheRange)
{
    std::string error;
    const std::string path = folder.file("my-image.c");
    ASSERT_EQ(CARRAY_Write(*image, path, 0x100, 0x10F, error), 0) << error;
    const std::string text = TempFolder::read(path);
    EXPECT_NE(text.find("Generated C-File"), std::string::npos);
    // The array is named _ac plus the file stem with '-' turned into '_'. Its size is end - start
    // + 1.
    EXPECT_NE(
        text.find("Memory image: 0x0100 - 0x010F\r\n*/\r\n\r\nstatic const unsigned char _acmy_image[0x10] = {\r\n"),
        std::string::npos);
    std::string line = " ";
    for (uint32_t a = 0x100; a <= 0x10F; ++a) {
        char item[8];
        std::snprintf(item, sizeof item, " 0x%.2X%s", patternAt(a), a == 0x10F ? "" : ",");
        line += item;
    }
    EXPECT_NE(text.find("= {\r\n" + line + "\r\n};\r\n\r\n/*** end of file ***/\r\n"), std::string::npos) << text;

    // 0x1FF is the last data byte and 0x200..0x20F are blank, so the final value is 0xFF with no
    // trailing comma.
    ASSERT_EQ(CARRAY_Write(*image, path, 0x1FF, 0x20F, error), 0);
    const std::string gap = TempFolder::read(path);
    EXPECT_NE(gap.find(" 0xFF,\r\n  0xFF\r\n};"), std::string::npos) << gap;  // 17 bytes, two lines
}

}  // namespace
