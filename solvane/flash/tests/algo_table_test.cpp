// The flash layer's rows of the algorithm table: which handler slots each
// family fills, which RAMCode images exist, and the families' error texts.
#include "ErrorTexts.h"
#include "flash/AlgoHandlers.h"
#include "project/FlashAlgo.h"
#include "ramcode/RamCodeAbi.h"

#include <gtest/gtest.h>

namespace {

TEST(AlgoTable, RowsExistExactlyForTheRecords)
{
    // The loop runs one step past both ends, so -1 and ALGO_COUNT must have neither a handler row
    // nor an ALGO_Get record, just as every index in between must have both or neither.
    for (int algorithm = -1; algorithm <= ALGO_COUNT; ++algorithm) {
        EXPECT_EQ(FLASH_GetHandlers(algorithm) != nullptr, ALGO_Get(algorithm).has_value()) << algorithm;
    }
    // Looking up rows by configuration code gives null for these two codes, the same as an index
    // with no record.
    EXPECT_EQ(FLASH_GetHandlersByCode(2513200), nullptr);
    EXPECT_EQ(FLASH_GetHandlersByCode(2813200), nullptr);
}

TEST(AlgoTable, CfiRowsFillTheirSlots)
{
    // Rows 1 and 16 fill every slot they use, including chip erase and hard lock, but no ErrorText
    // or prepare hooks; rows 2 and 10 have an ErrorText and no chip erase or hard lock.
    for (int amd : {1, 16}) {
        const FlashHandlers& h = *FLASH_GetHandlers(amd);
        EXPECT_TRUE(h.Identify && h.EraseSector && h.EraseChip && h.ProgramWord && h.SoftLock && h.SoftUnlock
                    && h.HardLock)
            << amd;
        EXPECT_FALSE(h.ErrorText || h.HardUnlock || h.Secure || h.PrepareTarget || h.PrepareRAM) << amd;
    }
    for (int intel : {2, 10}) {
        const FlashHandlers& h = *FLASH_GetHandlers(intel);
        EXPECT_TRUE(h.ErrorText && h.Identify && h.EraseSector && h.ProgramWord && h.SoftLock && h.SoftUnlock) << intel;
        EXPECT_FALSE(h.EraseChip || h.HardLock || h.HardUnlock || h.Secure) << intel;
    }
}

TEST(AlgoTable, CfiImagesByConfigurationCode)
{
    // Every code here must have a built-in image; each one ends in 0 or 1, and the last digit
    // picks the image's byte order.
    const uint32_t images[] = {110800,  110801,  111600,  111601,  111610,  111611,  121600, 121601,
                               1610800, 1610801, 1611600, 1611601, 1621600, 1621601, 211600, 211601,
                               221600,  221601,  1011600, 1011601, 1021600, 1021601};
    for (uint32_t code : images) {
        const std::span<const uint8_t> image = FLASH_FindBuiltinRamCode(code);
        ASSERT_FALSE(image.empty()) << code;
        // Each image must fit in RAMCODE_MAX_SIZE.
        EXPECT_LE(image.size(), size_t{RAMCODE_MAX_SIZE}) << code;
        // Thumb: the exit branches to start - 2, the describe entry to itself,
        // in the image's byte order.
        const bool big = code % 10 == 1;
        // Reads the halfword at a byte offset, high byte first when the code ends in 1. For
        // example, the bytes FD E7 in little-endian order give 0xE7FD.
        auto item = [&](size_t at) { return big ? image[at] << 8 | image[at + 1] : image[at + 1] << 8 | image[at]; };
        // In Thumb, 0xE7FD is an unconditional branch with imm11 0x7FD (-3). Its target is entry +
        // 4 - 6, which is two bytes before the entry. 0xE7FE (imm11 -2) branches to itself.
        EXPECT_EQ(item(RAMCODE_ENTRY_EXIT), 0xE7FD) << code;
        EXPECT_EQ(item(RAMCODE_ENTRY_DESCRIBE), 0xE7FE) << code;
        // Each halfword from the program entry up to the CRC entry must have 11100 in its top five
        // bits, which is a Thumb unconditional branch. The CRC entry itself is not checked here.
        for (size_t entry = RAMCODE_ENTRY_PROGRAM; entry < RAMCODE_ENTRY_CRC; entry += 2) {
            EXPECT_EQ(item(entry) & 0xF800, 0xE000) << code << " entry " << entry;  // b <routine>
        }
    }
    // Variant 1 differs in its erase routine only; both byte orders differ.
    EXPECT_FALSE(std::ranges::equal(FLASH_FindBuiltinRamCode(111600), FLASH_FindBuiltinRamCode(111610)));
    // The big-endian image of the same code must differ from the little-endian one.
    EXPECT_FALSE(std::ranges::equal(FLASH_FindBuiltinRamCode(111600), FLASH_FindBuiltinRamCode(111601)));
    // Codes with no image give an empty span, and so does 0.
    for (uint32_t none : {110000u, 111620u, 131600u, 1011610u, 11713200u, 10111600u, 0u}) {
        EXPECT_TRUE(FLASH_FindBuiltinRamCode(none).empty()) << none;
    }
}

// One row checks one rule, the family's text function, called with the configuration code and a
// status value.
struct ErrorTextCase {
    std::string (*rule)(uint32_t, int, uint32_t);
    uint32_t code;
    int n;
    const char* text;
};

TEST(AlgoTable, ErrorTextsOfTheFamilies)
{
    // A status that no text matches gives "Unspecified error #" with the status in decimal, for
    // example 0x20 gives #32 and 0x120000 gives #1179648.
    const ErrorTextCase cases[] = {
        {ERRTEXT_Intel, 211600, 0x30, "Command sequence error"},
        {ERRTEXT_Intel, 211600, 0x12, "Block Lock-Bit detected"},
        {ERRTEXT_Intel, 211600, 0x00, "Unspecified error #0"},
        {ERRTEXT_Intel, 211600, 0x18, "Low programming voltage"},
        {ERRTEXT_Intel, 211600, 0x24, "Suspended"},
        {ERRTEXT_Intel, 211600, 0x20, "Unspecified error #32"},
        {ERRTEXT_Intel, 211600, 0x120000, "Unspecified error #1179648"},  // one chip: the high half is not read
        {ERRTEXT_Intel, 221600, 0x120000, "Block Lock-Bit detected"},     // two chips: the second chip's status
        {ERRTEXT_Intel, 1021601, 0x300010, "Command sequence error"},
        {ERRTEXT_Str71x, 313200, 0x184, "Sector is locked"},
        {ERRTEXT_Str71x, 313200, 0x44, "Sequence error"},
        {ERRTEXT_Str71x, 313200, 0x1, "Write error"},
        {ERRTEXT_Str71x, 313200, 0x200, "Unspecified error #512"},
        {ERRTEXT_LpcIap, 413200, 8, "Sector is not blank"},
        {ERRTEXT_LpcIap, 12413200, 10, "Compare error"},
        {ERRTEXT_LpcIap, 413200, 1, "Unspecified error #1"},
        {ERRTEXT_Sam7, 513200, 12, "Sector is locked"},
        {ERRTEXT_Sam7, 813200, 8, "Programming error"},
        {ERRTEXT_Sam7, 513200, 6, "Unspecified error #6"},
        {ERRTEXT_EnhancedController, 2213200, 2, "Invalid command"},
        {ERRTEXT_EnhancedController, 12613200, 4, "Sector is locked"},
        {ERRTEXT_AduC, 611600, 3, "Command failed"},
        {ERRTEXT_AduC, 611600, 4, "Unspecified error #4"},
        {ERRTEXT_Tms470, 913201, 0x18, "Low programming voltage"},
        {ERRTEXT_Tms470, 913201, 0x30, "Command failed"},
        {ERRTEXT_Tms470, 913201, 0x20, "Invalid data"},
        {ERRTEXT_Str91x, 1311600, 0x12, "Sector is locked"},
        {ERRTEXT_Str91x, 1311600, 0x64, "Program suspended"},
        {ERRTEXT_Str91x, 1311600, 0x60, "Erase suspended"},
        {ERRTEXT_Str91x, 1311600, 0x32, "Unspecified error #50"},
    };
    for (const ErrorTextCase& c : cases) {
        // The third argument is 0 in every case.
        EXPECT_EQ(c.rule(c.code, c.n, 0), c.text) << c.code << " " << c.n;
    }
    // The MCU rows carry their family's text until the family lands.
    EXPECT_EQ(FLASH_GetHandlers(24)->ErrorText, ERRTEXT_LpcIap);
    // Row 26 shares its family's function, while row 17 has no text function at all.
    EXPECT_EQ(FLASH_GetHandlers(26)->ErrorText, ERRTEXT_EnhancedController);
    EXPECT_EQ(FLASH_GetHandlers(17)->ErrorText, nullptr);
}

}  // namespace
