/*
 * Checks how FlashBank turns a project's flash settings and one chip's sector list into target
 * addresses: sector positions scaled by chip count, lookups and runs of equal sectors. It also
 * covers selection by flags or by index range, merged address ranges and overlap with an image.
 * Bank fills the settings a bank needs, with flag selection and an end index that covers every
 * sector here. kBottomBoot is a six-sector chip layout of 0x30000 bytes shared by the tests.
 */
#include "project/FlashBank.h"

#include <gtest/gtest.h>

namespace {

ProjectFlash Bank(uint32_t base, uint8_t chips, int device = 1)
{
    ProjectFlash f;
    f.DeviceIndex = device;
    f.BaseAddr = base;
    f.OrgNumChips = chips;
    f.OrgNumBits = 16;
    f.BankSelMode = 1;
    f.EndBank = 2047;
    return f;
}

const std::vector<FlashSector> kBottomBoot{{0, 0x4000},      {0x4000, 0x2000},   {0x6000, 0x2000},
                                           {0x8000, 0x8000}, {0x10000, 0x10000}, {0x20000, 0x10000}};

TEST(FlashBankTest, LayoutScalesWithChips)
{
    // With two chips every offset and size doubles. Sector 1 at chip offset 0x4000 sits at
    // 0x10000000 + 0x8000, and the bank spans 2 × 0x30000 = 0x60000. Outside the bank, findSector
    // gives -1 and sectorStart gives 0.
    const FlashBank bank(Bank(0x10000000, 2), kBottomBoot);
    ASSERT_EQ(bank.count(), 6);
    EXPECT_EQ(bank.sectorAddr(1), 0x10008000u);  // offset 0x4000 of 0x2000 bytes, two chips
    EXPECT_EQ(bank.sectorSize(1), 0x4000u);
    EXPECT_EQ(bank.size(), 0x60000u);
    EXPECT_EQ(bank.findSector(0x1000BFFF), 1);
    EXPECT_EQ(bank.findSector(0x1000C000), 2);
    EXPECT_EQ(bank.findSector(0x0FFFFFFF), -1);
    EXPECT_EQ(bank.sectorStart(0x1003FFFF), 0x10020000u);
    EXPECT_EQ(bank.sectorStart(0x20000000), 0u);
    // Consecutive sectors of equal size are gathered into start, count and size, so the two
    // 0x10000 chip sectors become one group of two 0x20000 sectors.
    EXPECT_EQ(
        bank.groups(),
        (std::vector<SectorGroup>{
            {0x10000000, 1, 0x8000}, {0x10008000, 2, 0x4000}, {0x10010000, 1, 0x10000}, {0x10020000, 2, 0x20000}}));
}

TEST(FlashBankTest, SelectionRules)
{
    // The flags set here stay through all cases, so only mode, device and range differ between
    // rows.
    ProjectFlash f = Bank(0, 1);
    f.aSectorSel[1] = f.aSectorSel[3] = 1;
    struct Case {
        const char* what;
        int device;
        uint8_t mode;
        uint32_t start, end;
        std::vector<bool> selected;
    } cases[] = {
        {"flags", 1, 1, 0, 2047, {false, true, false, true, false, false}},
        {"range", 1, 0, 2, 4, {false, false, true, true, true, false}},
        {"empty range", 1, 0, 4, 2, {false, false, false, false, false, false}},
        {"no device selects all", 0, 0, 4, 2, {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        f.DeviceIndex = c.device;
        f.BankSelMode = c.mode;
        f.StartBank = c.start;
        f.EndBank = c.end;
        const FlashBank bank(f, kBottomBoot);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(bank.isSelected(i), c.selected[static_cast<size_t>(i)]) << c.what << " sector " << i;
        }
    }
    f.DeviceIndex = 1;
    f.BankSelMode = 1;
    // An index beyond the bank's sectors is not selected even in flag mode.
    EXPECT_FALSE(FlashBank(f, kBottomBoot).isSelected(2048));
}

TEST(FlashBankTest, RangesMergeTouchingSectors)
{
    ProjectFlash f = Bank(0, 1);
    f.aSectorSel[0] = f.aSectorSel[1] = f.aSectorSel[3] = f.aSectorSel[5] = 1;
    const FlashBank bank(f, kBottomBoot);
    // ranges(false) gives one range from the first selected start to the last selected end, gaps
    // included. ranges(true) merges only touching selected sectors, so sectors 0 and 1 join into
    // 0..0x5FFF.
    EXPECT_EQ(bank.ranges(false), (std::vector<AddrRange>{{0, 0x2FFFF}}));
    EXPECT_EQ(bank.ranges(true), (std::vector<AddrRange>{{0, 0x5FFF}, {0x8000, 0xFFFF}, {0x20000, 0x2FFFF}}));
    EXPECT_EQ(bank.numSelected(), 4);
    EXPECT_EQ(bank.selectedSize(), 0x4000u + 0x2000 + 0x8000 + 0x10000);

    // A sector that ends at the top of the address space.
    const FlashBank top(Bank(0xFFFF0000, 1), std::vector<FlashSector>{{0, 0x10000}});
    // Range ends are inclusive, so a sector ending at 0xFFFFFFFF needs no end value past the
    // address space.
    EXPECT_EQ(top.ranges(false), (std::vector<AddrRange>{{0xFFFF0000, 0xFFFFFFFF}}));
    EXPECT_EQ(top.findSector(0xFFFFFFFF), 0);
}

TEST(FlashBankTest, AffectedSectorsOverlapTheImage)
{
    const FlashBank bank(Bank(0, 1), kBottomBoot);
    // Image ranges are inclusive too: 0x3FFF..0x4000 touches the last byte of sector 0 and the
    // first of sector 1, and 0x20000 lies in sector 5.
    const std::vector<AddrRange> image{{0x3FFF, 0x4000}, {0x20000, 0x20000}};
    std::vector<bool> affected;
    for (int i = 0; i < bank.count(); ++i) {
        affected.push_back(bank.isAffected(i, image));
    }
    EXPECT_EQ(affected, (std::vector<bool>{true, true, false, false, false, true}));
}

}  // namespace
