// The rules of the settings dialogs that need no window.
#include "TestEnv.h"
#include "project/InitSequence.h"
#include "project/SettingsRules.h"

namespace {

// The list helpers never grow past the array's size. Traced: inserting 7 at 0 gives [7], 5 at 0
// gives [5,7], and index 3 past count 2 fails. 9 at 2 appends to give [5,7,9], and a further
// insert fails because the list is full. Swapping at 1 gives [5,9,7], while swapping the last
// element fails. Deleting 0 shifts left and zeroes the freed slot: [9,7,0].
TEST(SettingsRules, ListEditsKeepTheirCapacity)
{
    std::array<int, 3> items{};
    uint32_t count = 0;
    EXPECT_TRUE(PRJSET_ListInsert(items, count, 0, 7));
    EXPECT_TRUE(PRJSET_ListInsert(items, count, 0, 5));
    EXPECT_FALSE(PRJSET_ListInsert(items, count, 3, 1)) << "past the end";
    EXPECT_TRUE(PRJSET_ListInsert(items, count, 2, 9));
    EXPECT_FALSE(PRJSET_ListInsert(items, count, 0, 1)) << "full";
    EXPECT_EQ(items, (std::array{5, 7, 9}));
    EXPECT_TRUE(PRJSET_ListSwapWithNext(items, count, 1));
    EXPECT_FALSE(PRJSET_ListSwapWithNext(items, count, 2));
    EXPECT_TRUE(PRJSET_ListDelete(items, count, 0));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(items, (std::array{9, 7, 0}));
}

// Clipboard records have a fixed size per type: 92 bytes for an init step with a 79-character
// comment, and 72 for a JTAG device. A record one byte short, one with its first byte set to 32,
// or one of the other type is refused rather than misread.
TEST(SettingsRules, ClipboardRecordsRoundTripAndRejectOthers)
{
    const InitStep step{INITSEQ_FindAction("Write 32bit"), 0xFFFFFC20, 0x601, std::string(79, 'c')};
    const std::string record = PRJSET_InitStepToClipboard(step);
    EXPECT_EQ(record.size(), 92u);
    // The record opens with four bytes holding the action number.
    EXPECT_EQ(record.substr(0, 4), std::string("\x11\0\0\0", 4));
    EXPECT_EQ(PRJSET_InitStepFromClipboard(record), step);
    EXPECT_FALSE(PRJSET_InitStepFromClipboard(record.substr(1)));
    std::string badAction = record;
    badAction[0] = 32;
    EXPECT_FALSE(PRJSET_InitStepFromClipboard(badAction));

    const JtagDevice device{"ARM926EJ-S", 0x07926F0F, 4};
    const std::string deviceRecord = PRJSET_JtagDeviceToClipboard(device);
    EXPECT_EQ(deviceRecord.size(), 72u);
    EXPECT_EQ(PRJSET_JtagDeviceFromClipboard(deviceRecord), device);
    EXPECT_FALSE(PRJSET_JtagDeviceFromClipboard(record));
    EXPECT_FALSE(PRJSET_InitStepFromClipboard(deviceRecord));
}

// SelectJtagDevice sets TAP_Number to the chosen position and IRLen to the sum of the IR lengths
// before it: 4 + 5 = 9 for device 2, and 13 for the whole chain.
TEST(SettingsRules, ScanChainAndCoreChoices)
{
    EXPECT_EQ(PRJSET_SimpleIRLen(3), 12u);
    ProjectConnection c;
    c.NumDevices = 3;
    c.aDevice[0].IRLen = 4;
    c.aDevice[1].IRLen = 5;
    c.aDevice[2].IRLen = 4;
    PRJSET_SelectJtagDevice(c, 2);
    EXPECT_EQ(c.TAP_Number, 2u);
    EXPECT_EQ(c.IRLen, 9u);
    EXPECT_EQ(PRJSET_TotalIRLen(c), 13u);

    // CoreChoiceIndex maps core codes to positions in the dialog's list and gives -1 for a core
    // that is not offered.
    EXPECT_EQ(PRJSET_CoreChoiceIndex(0xFFFFFFFF), 0);
    EXPECT_EQ(PRJSET_CoreChoiceIndex(0x09FFFFFF), 2);
    EXPECT_EQ(PRJSET_CoreChoiceIndex(0x03FFFFFF), 4);
    EXPECT_EQ(PRJSET_CoreChoiceIndex(0x02FFFFFF), -1) << "ColdFire is not offered";
    // RoundRamSize rounds 0x5000 down to 0x4000 and raises 0x100 to 0x800.
    EXPECT_EQ(PROJECT_RoundRamSize(0x5000, PROJECT_MAX_RAM_SIZE), 0x4000u);
    EXPECT_EQ(PROJECT_RoundRamSize(0x100, PROJECT_MAX_RAM_SIZE), 0x800u);
    EXPECT_EQ(PRJSET_RamSizeText(0x4000), "16 KB");
}

}  // namespace
