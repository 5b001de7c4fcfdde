// The sector flags of an operation and the listings it logs, on the bank of
// a bottom-boot chip (16 KB, 2 x 8 KB, 32 KB, 3 x 64 KB).
#include "datafile/MemArea.h"
#include "frame/FrameTest.h"
#include "operations/OperationFramework.h"

#include <gtest/gtest.h>

namespace {

// Sector offsets and sizes of the test bank; they are contiguous from 0x0 to 0x3FFFF.
const FlashSector kSectors[] = {{0x0, 0x4000},      {0x4000, 0x2000},   {0x6000, 0x2000},  {0x8000, 0x8000},
                                {0x10000, 0x10000}, {0x20000, 0x10000}, {0x30000, 0x10000}};

class Listings : public FrameTest {
protected:
    Listings() : FrameTest("solvane_flash_operations_") {}

    // The bank with the sectors of selection selected.
    static FlashBank Bank(std::initializer_list<int> selection)
    {
        // Only the fields the listings need are set; every other field keeps its default.
        ProjectFlash flash;
        flash.DeviceIndex = 1;
        flash.OrgNumChips = 1;
        flash.BankSelMode = 1;
        for (int i : selection) {
            flash.aSectorSel[static_cast<size_t>(i)] = 1;
        }
        return FlashBank(flash, kSectors);
    }

    // An image with one byte in each of the sectors.
    static MemAreaPtr TouchSectors(std::initializer_list<int> sectors)
    {
        MemAreaPtr image = MEMAREA_Create();
        for (int i : sectors) {
            const uint8_t byte = 0;
            // Writes one byte at a sector's last address, so only that sector is touched. For
            // example, sector 2 gets the byte at 0x6000 + 0x2000 - 1 = 0x7FFF.
            MEMAREA_AddData(*image, kSectors[i].offset + kSectors[i].size - 1, std::span(&byte, 1));
        }
        return image;
    }

    // Returns the log so far and reopens the buffer, so each check sees only the output since the
    // previous call.
    static std::string Log()
    {
        std::string text = LOG_GetText();
        LOG_CloseBuffer();
        LOG_OpenBuffer();
        return text;
    }
};

TEST_F(Listings, AffectedSectorsAreListedInRunsOfNeighbours)
{
    const FlashBank bank = Bank({});
    struct Case {
        std::initializer_list<int> touched;
        AffectedPurpose purpose;
        const char* log;
    };
    // Adjacent touched sectors form one run, as 2 and 3 do here, while 6 stands alone. The CRC
    // purpose drops the "to ..." wording, and nothing touched gives 0 ranges and no listing lines.
    const Case cases[] = {
        {{2, 3, 6},
         AffectedPurpose::Erase,
         "3 of 7 sectors affected to erase, 2 ranges\r\nAffected sectors 2 to 3 (0x6000 - 0xFFFF)\r\n"
         "Affected sector 6 (0x30000 - 0x3FFFF)\r\n"},
        {{4},
         AffectedPurpose::Unlock,
         "1 of 7 sectors affected to unlock, 1 range\r\nAffected sector 4 (0x10000 - 0x1FFFF)\r\n"},
        {{0, 1, 2, 3},
         AffectedPurpose::Crc,
         "4 of 7 sectors affected, 1 range\r\nAffected sectors 0 to 3 (0x0 - 0xFFFF)\r\n"},
        {{}, AffectedPurpose::Erase, "0 of 7 sectors affected to erase, 0 ranges\r\n"},
    };
    for (const Case& c : cases) {
        MemAreaPtr image = TouchSectors(c.touched);
        const SectorFlags flags = OPS_FlagAffected(bank, *image);
        EXPECT_EQ(OPS_CountFlagged(flags), static_cast<int>(c.touched.size()));
        OPS_LogAffectedListing(bank, flags, c.purpose);
        EXPECT_EQ(Log(), c.log);
    }
}

TEST_F(Listings, SelectedAndWholeChipListingsNameTheMergedRanges)
{
    // Sectors 1 and 2 are neighbours and merge into 0x4000-0x7FFF; sector 5 forms a second range
    // of its own.
    const FlashBank bank = Bank({1, 2, 5});
    OPS_LogSelectedListing(bank);
    EXPECT_EQ(Log(), "3 of 7 sectors selected, 2 ranges, 0x4000 - 0x7FFF, 0x20000 - 0x2FFFF\r\n");
    OPS_LogWholeChipListing(bank);
    EXPECT_EQ(Log(), "7 sectors, 1 range, 0x0 - 0x3FFFF\r\n");

    EXPECT_EQ(OPS_FlagSelected(bank), (SectorFlags{0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(OPS_FlaggedRanges(bank, OPS_FlagSelected(bank)),
              (std::vector<AddrRange>{{0x4000, 0x7FFF}, {0x20000, 0x2FFFF}}));
    // With every sector flagged, the contiguous bank merges into a single range.
    EXPECT_EQ(OPS_FlaggedRanges(bank, OPS_FlagAll(bank)), (std::vector<AddrRange>{{0x0, 0x3FFFF}}));
}

}  // namespace
