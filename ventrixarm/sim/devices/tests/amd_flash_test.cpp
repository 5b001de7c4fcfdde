#include "FlashRig.h"

#include <gtest/gtest.h>

namespace ventrix::sim::devices {
namespace {

constexpr uint16_t kDq1 = 0x02, kDq2 = 0x04, kDq3 = 0x08, kDq5 = 0x20, kDq6 = 0x40, kDq7 = 0x80;
constexpr uint64_t kUs = 1'000;

class AmdFlash : public testing::Test {
protected:
    FlashRig rig{"amd-x16-bottom-2mb"};  // sectors: 16 KB, 8 KB, 8 KB, 32 KB, 31 x 64 KB
    const FlashTimings& t = rig.chip->config().timings;

    void program(uint32_t address, uint16_t value)
    {
        rig.amd(0xA0);
        rig.chip->write(address, value);
    }
    void eraseSector(uint32_t address)
    {
        rig.amdEraseSetup();
        rig.chip->write(address, 0x30);
    }
};

TEST_F(AmdFlash, AutoselectGivesIdsAndProtectionUntilReset)
{
    rig.store[0] = 0x55;
    rig.chip->setPermanentLock(4, true);
    rig.amd(0x90);
    EXPECT_EQ(rig.chip->read(0x00), 0x0001);
    EXPECT_EQ(rig.chip->read(0x01), 0x2249);
    EXPECT_EQ(rig.chip->read(0x2000 + 0x02), 0);  // sector 1
    EXPECT_EQ(rig.chip->read(0x8000 + 0x02), 1);  // sector 4, at byte 0x10000
    rig.chip->write(0, 0xF0);
    EXPECT_EQ(rig.chip->read(0), 0xFF55);
}

TEST_F(AmdFlash, CommandsNeedTheUnlockCyclesAtTheirAddresses)
{
    rig.chip->write(0x555, 0x90);                                                // no unlock
    rig.cycles({{0x555, 0xAA}, {0x2AB, 0x55}, {0x555, 0x90}});                   // wrong second address
    rig.cycles({{0x554, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}, {0x100, 0x0000}});  // wrong first address
    EXPECT_EQ(rig.chip->read(0), 0xFFFF);
    EXPECT_EQ(rig.chip->read(0x100), 0xFFFF);
    // Only A10..A0 are decoded: the sequence works relative to any sector.
    rig.cycles({{0x40555, 0xAA}, {0x402AA, 0x55}, {0x40555, 0x90}});
    EXPECT_EQ(rig.chip->read(1), 0x2249);
}

TEST_F(AmdFlash, ProgramTogglesUntilDone)
{
    rig.store[0x200] = 0xF7;  // word 0x100 holds 0xFFF7
    program(0x100, 0x1270);
    const uint16_t first = rig.chip->read(0x100), second = rig.chip->read(0x100);
    EXPECT_EQ(first & kDq7, kDq7);  // complement of bit 7 of the data
    EXPECT_NE(first & kDq6, second & kDq6);
    EXPECT_TRUE(rig.chip->busy());
    rig.chip->write(0x100, 0xF0);  // ignored while the algorithm runs
    auto done = rig.togglePoll(0x100, kUs);
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, 0x1270);
    EXPECT_GE(rig.chip->now(), t.wordProgram.typicalNs);
    EXPECT_LT(rig.chip->now(), t.wordProgram.maxNs);
}

// Only an erase turns a 0 into a 1: asked to, the embedded algorithm runs into
// its time limit and the chip takes nothing but reset.
TEST_F(AmdFlash, ProgramOfAOneOverAZeroTimesOutWithDq5)
{
    rig.store[0x200] = 0x0F;  // word 0x100 holds 0xFF0F
    program(0x100, 0x12F0);
    rig.chip->advance(t.wordProgram.maxNs - 1);
    EXPECT_EQ(rig.chip->read(0x100) & kDq5, 0);
    rig.chip->advance(1);
    const uint16_t s1 = rig.chip->read(0x100), s2 = rig.chip->read(0x100);
    EXPECT_EQ(s1 & kDq5, kDq5);
    EXPECT_NE(s1 & kDq6, s2 & kDq6);  // still toggling: not done
    rig.amd(0x90);                    // ignored
    EXPECT_EQ(rig.chip->read(0x100) & kDq5, kDq5);
    rig.chip->write(0, 0xF0);
    EXPECT_EQ(rig.chip->read(0x100), 0x1200);  // the cells it could clear are cleared
}

TEST_F(AmdFlash, SectorEraseStatusBitsAndResult)
{
    std::fill(rig.store.begin(), rig.store.begin() + 0x10000, uint8_t{0});  // sectors 0..3
    eraseSector(0x2000);                                                    // sector 1: words 0x2000..0x2FFF
    uint16_t s1 = rig.chip->read(0x2000), s2 = rig.chip->read(0x2000);
    EXPECT_EQ(s1 & kDq7, 0);
    EXPECT_EQ(s1 & kDq3, 0);                                        // more sectors may still join
    EXPECT_NE(s1 & (kDq6 | kDq2), s2 & (kDq6 | kDq2));              // DQ2 toggles in the erasing sector
    EXPECT_EQ(rig.chip->read(0) & kDq2, rig.chip->read(0) & kDq2);  // but not elsewhere
    rig.chip->advance(t.eraseAcceptWindowNs);
    EXPECT_EQ(rig.chip->read(0x2000) & kDq3, kDq3);
    auto done = rig.togglePoll(0x2000, 10'000 * kUs);
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, 0xFFFF);
    EXPECT_EQ(rig.word(0x1FFF), 0);  // sector 0 untouched
    EXPECT_EQ(rig.word(0x2FFF), 0xFFFF);
    EXPECT_EQ(rig.word(0x3000), 0);  // sector 2 untouched
}

TEST_F(AmdFlash, SectorsJoinAnEraseWithinTheWindowOnly)
{
    std::fill(rig.store.begin(), rig.store.end(), uint8_t{0});
    eraseSector(0x0000);
    rig.chip->write(0x3000, 0x30);  // sector 2 joins
    rig.chip->advance(t.eraseAcceptWindowNs);
    rig.chip->write(0x4000, 0x30);  // too late for sector 3
    ASSERT_TRUE(rig.togglePoll(0, 10'000 * kUs));
    EXPECT_EQ(rig.word(0), 0xFFFF);
    EXPECT_EQ(rig.word(0x2000), 0);
    EXPECT_EQ(rig.word(0x3000), 0xFFFF);
    EXPECT_EQ(rig.word(0x4000), 0);
}

TEST_F(AmdFlash, ChipEraseSkipsProtectedSectors)
{
    std::fill(rig.store.begin(), rig.store.end(), uint8_t{0});
    rig.chip->setPermanentLock(0, true);
    rig.amdEraseSetup();
    rig.chip->write(0x555, 0x10);
    ASSERT_TRUE(rig.togglePoll(0, 100'000 * kUs));
    EXPECT_GE(rig.chip->now(), t.chipErase.typicalNs);
    EXPECT_EQ(rig.word(0), 0);
    EXPECT_EQ(rig.word(0x2000), 0xFFFF);
    EXPECT_EQ(rig.word(0xFFFFF), 0xFFFF);
}

TEST_F(AmdFlash, EraseFaultRaisesDq5AtTheTimeLimitUntilReset)
{
    std::fill(rig.store.begin(), rig.store.begin() + 0x4000, uint8_t{0});
    rig.chip->setEraseFault(0, true);
    eraseSector(0);
    rig.chip->advance(t.eraseAcceptWindowNs + t.sectorErase.typicalNs);
    EXPECT_EQ(rig.chip->read(0) & kDq5, 0);  // still trying
    rig.chip->advance(t.sectorErase.maxNs);
    const uint16_t s1 = rig.chip->read(0), s2 = rig.chip->read(0);
    EXPECT_EQ(s1 & kDq5, kDq5);
    EXPECT_NE(s1 & kDq6, s2 & kDq6);  // DQ6 keeps toggling: not done
    EXPECT_FALSE(rig.togglePoll(0, kUs, 200));
    rig.chip->write(0, 0xF0);
    EXPECT_EQ(rig.chip->read(0), 0x0000);  // the sector kept its data
}

TEST_F(AmdFlash, StuckBitFailsProgramWithDq5)
{
    rig.chip->setStuckBits(0x201, 0x80);  // bit 15 of word 0x100
    program(0x100, 0x7FFF);               // asks only that bit to clear
    rig.chip->advance(t.wordProgram.maxNs);
    EXPECT_EQ(rig.chip->read(0x100) & (kDq5 | kDq7), kDq5);  // DQ7: complement of bit 7 (1)
    rig.chip->write(0, 0xF0);
    EXPECT_EQ(rig.chip->read(0x100), 0xFFFF);
    program(0x101, 0x0000);  // other words still program
    ASSERT_TRUE(rig.togglePoll(0x101, kUs));
    EXPECT_EQ(rig.word(0x101), 0);
}

TEST_F(AmdFlash, WriteBufferProgramsAPage)
{
    FlashRig wb("amd-x16-buffered-16mb");
    const uint32_t sa = 0x10000;  // sector 1, word address
    wb.cycles({{0x555, 0xAA}, {0x2AA, 0x55}, {sa, 0x25}, {sa, 15}});
    for (uint32_t i = 0; i < 16; ++i)
        wb.chip->write(sa + 16 + i, static_cast<uint16_t>(0x1000 + i));
    wb.chip->write(sa, 0x29);
    EXPECT_TRUE(wb.chip->busy());
    auto done = wb.togglePoll(sa + 31, 10 * kUs);
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, 0x100F);
    EXPECT_GE(wb.chip->now(), wb.chip->config().timings.bufferProgram.typicalNs);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(wb.word(sa + 16 + i), 0x1000 + i);
    EXPECT_EQ(wb.word(sa + 15), 0xFFFF);
}

TEST(AmdWriteBuffer, AUnitLoadedTwiceTakesTheLastValueAndEveryLoadCounts)
{
    FlashRig wb("amd-x16-buffered-16mb");
    const uint32_t sa = 0x10000;
    wb.cycles({{0x555, 0xAA}, {0x2AA, 0x55}, {sa, 0x25}, {sa, 2}});  // three loads
    wb.cycles({{sa + 4, 0x00FF}, {sa + 5, 0x1234}, {sa + 4, 0xFF00}, {sa, 0x29}});
    ASSERT_TRUE(wb.togglePoll(sa + 5, 10 * kUs));
    EXPECT_EQ(wb.word(sa + 4), 0xFF00);
    EXPECT_EQ(wb.word(sa + 5), 0x1234);
}

TEST(AmdWriteBuffer, AbortsOnBadLoads)
{
    const uint32_t sa = 0x10000;
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint16_t>> after;  // cycles after 0x25 at sa
    };
    const Case cases[] = {
        {"count beyond the buffer", {{sa, 32}}},
        {"count at another sector", {{0x20000, 1}}},
        {"load outside the page", {{sa, 1}, {sa + 16, 0x0000}, {sa + 32, 0x0000}}},  // 32-word pages
        {"load in another sector", {{sa, 1}, {0x20000, 0x0000}}},
        {"no confirm", {{sa, 0}, {sa + 16, 0x0000}, {sa, 0x30}}},
    };
    for (const auto& c : cases) {
        FlashRig wb("amd-x16-buffered-16mb");
        wb.cycles({{0x555, 0xAA}, {0x2AA, 0x55}, {sa, 0x25}});
        for (auto [a, v] : c.after)
            wb.chip->write(a, v);
        const uint16_t s1 = wb.chip->read(sa), s2 = wb.chip->read(sa);
        EXPECT_EQ(s1 & kDq1, kDq1) << c.what;
        EXPECT_NE(s1 & kDq6, s2 & kDq6) << c.what;
        wb.chip->advance(1'000'000'000);
        wb.chip->write(0, 0xF0);  // a plain reset does not leave the abort
        EXPECT_EQ(wb.chip->read(sa) & kDq1, kDq1) << c.what;
        wb.cycles({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xF0}});
        EXPECT_EQ(wb.chip->read(sa + 16), 0xFFFF) << c.what;
    }
}

// The flash programmer's lock sequences, on a part whose device list entry
// has software locking.
TEST(AmdLocking, LockSequencesGuardProgramAndErase)
{
    FlashRig rig("amd-x16-buffered-16mb");
    auto program = [&](uint32_t at, uint16_t value) {
        rig.amd(0xA0);
        rig.chip->write(at, value);
        return rig.togglePoll(at, 10 * kUs).has_value();
    };
    const uint32_t s4 = 0x40000;  // sector 4, word address
    rig.store[2 * s4] = 0x00;
    rig.amdEraseSetup();
    rig.chip->write(s4, 0x40);  // soft lock
    EXPECT_TRUE(rig.chip->sectorLocked(4));
    ASSERT_TRUE(program(s4 + 1, 0x0000));
    EXPECT_EQ(rig.word(s4 + 1), 0xFFFF);
    rig.amdEraseSetup();
    rig.chip->write(s4, 0x30);
    ASSERT_TRUE(rig.togglePoll(s4, 10 * kUs));  // a protected erase ends at once
    EXPECT_EQ(rig.word(s4), 0xFF00);

    rig.cycles({{0x555, 0xAA}, {s4, 0x70}});  // soft unlock
    EXPECT_FALSE(rig.chip->sectorLocked(4));
    ASSERT_TRUE(program(s4 + 1, 0x1234));
    EXPECT_EQ(rig.word(s4 + 1), 0x1234);

    rig.amdEraseSetup();
    rig.chip->write(s4, 0x60);  // hard lock: soft unlock and reset keep it
    rig.cycles({{0x555, 0xAA}, {s4, 0x70}});
    rig.chip->reset();
    EXPECT_TRUE(rig.chip->sectorLocked(4));

    rig.amdEraseSetup();
    rig.chip->write(0, 0x40);  // a soft lock ends with the RESET line
    rig.chip->reset();
    EXPECT_FALSE(rig.chip->sectorLocked(0));
}

// Parts protected with a high voltage take the same cycles as invalid
// sequences: nothing locks, and the chip reads array data again.
TEST_F(AmdFlash, LockSequencesAreInvalidWithoutSoftwareLocking)
{
    const uint32_t s4 = 0x8000;
    rig.store[2 * s4] = 0x12;
    for (uint8_t lock : {0x40, 0x60}) {
        rig.amd(0x90);  // from autoselect, too
        rig.amdEraseSetup();
        rig.chip->write(s4, lock);
        EXPECT_FALSE(rig.chip->sectorLocked(4));
        EXPECT_EQ(rig.chip->read(s4), 0xFF12);
    }
}

// Reset rules: autoselect ends with reset or any invalid cycle; the CFI query
// entered from autoselect returns there on reset, from read array to the array.
TEST_F(AmdFlash, AutoselectAndQueryExits)
{
    rig.store[2] = 0x34;     // word 1: the device ID in autoselect
    rig.store[0x20] = 0x56;  // word 0x10: "Q" in the query
    struct Case {
        const char* what;
        bool fromAutoselect;
        std::vector<std::pair<uint32_t, uint16_t>> cycles;
        uint32_t readAt;
        uint16_t expected;
    };
    const Case cases[] = {
        {"reset ends autoselect", true, {{0, 0xF0}}, 1, 0xFF34},
        {"an invalid cycle ends autoselect", true, {{0x123, 0x55}}, 1, 0xFF34},
        {"an unknown command ends autoselect", true, {{0x555, 0x12}}, 1, 0xFF34},
        {"reset from the query returns to autoselect", true, {{0x55, 0x98}, {0, 0xF0}}, 1, 0x2249},
        {"another write in the query returns to the array", true, {{0x55, 0x98}, {0, 0xFF}}, 1, 0xFF34},
        {"reset from the query returns to the array", false, {{0x55, 0x98}, {0, 0xF0}}, 0x10, 0xFF56},
        {"the query entered from autoselect", true, {{0x55, 0x98}}, 0x10, 'Q'},
    };
    for (const auto& c : cases) {
        rig.chip->reset();
        if (c.fromAutoselect)
            rig.amd(0x90);
        for (auto [a, v] : c.cycles)
            rig.chip->write(a, v);
        EXPECT_EQ(rig.chip->read(c.readAt), c.expected) << c.what;
    }
}

TEST_F(AmdFlash, EraseSuspendLetsOtherSectorsBeReadAndProgrammed)
{
    std::fill(rig.store.begin(), rig.store.begin() + 0x6000, uint8_t{0});  // sectors 0 and 1
    eraseSector(0x2000);                                                   // sector 1
    rig.chip->advance(t.eraseAcceptWindowNs + t.sectorErase.typicalNs / 2);
    rig.chip->write(0x2000, 0xB0);
    EXPECT_TRUE(rig.chip->busy());  // until the suspend latency has passed
    rig.chip->advance(t.suspendLatencyNs);
    EXPECT_FALSE(rig.chip->busy());
    const uint16_t s1 = rig.chip->read(0x2000), s2 = rig.chip->read(0x2000);
    EXPECT_EQ(s1 & (kDq7 | kDq6 | kDq5), kDq7);  // suspended sector: DQ7 1, DQ6 steady
    EXPECT_EQ(s1 & kDq6, s2 & kDq6);
    EXPECT_NE(s1 & kDq2, s2 & kDq2);            // DQ2 toggles
    EXPECT_EQ(rig.chip->read(0x1000), 0x0000);  // other sectors read array data

    program(0x3000, 0x0000);  // erase-suspend program elsewhere
    program(0x3001, 0x1234);  // ignored: the chip is busy programming the first
    ASSERT_TRUE(rig.togglePoll(0x3000, kUs));
    program(0x2001, 0x0000);  // not in the suspended sector
    EXPECT_FALSE(rig.chip->busy());
    rig.amd(0x90);  // autoselect, then back to erase-suspend read
    EXPECT_EQ(rig.chip->read(1), 0x2249);
    rig.chip->write(0, 0xF0);
    EXPECT_EQ(rig.chip->read(0x2000) & kDq7, kDq7);
    rig.amdEraseSetup();  // no erase while suspended
    rig.chip->write(0x4000, 0x30);
    EXPECT_FALSE(rig.chip->busy());

    const uint64_t resumed = rig.chip->now();
    rig.chip->write(0, 0x30);  // resume
    ASSERT_TRUE(rig.chip->busy());
    ASSERT_TRUE(rig.togglePoll(0x2000, 10 * kUs));
    EXPECT_GE(rig.chip->now() - resumed, t.sectorErase.typicalNs / 2 - t.suspendLatencyNs);  // the time left
    EXPECT_EQ(rig.word(0x2000), 0xFFFF);
    EXPECT_EQ(rig.word(0x3000), 0x0000);
    EXPECT_EQ(rig.word(0x3001), 0xFFFF);
}

TEST_F(AmdFlash, EraseSuspendInTheTimeOutIsAtOnceAndChipEraseIgnoresIt)
{
    eraseSector(0x2000);
    rig.chip->write(0x2000, 0xB0);  // still in the sector erase time-out
    EXPECT_FALSE(rig.chip->busy());
    EXPECT_EQ(rig.chip->read(0x2000) & kDq7, kDq7);
    rig.chip->write(0, 0x30);
    ASSERT_TRUE(rig.togglePoll(0x2000, 10 * kUs));

    rig.amdEraseSetup();
    rig.chip->write(0x555, 0x10);
    rig.chip->advance(1'000 * kUs);
    rig.chip->write(0, 0xB0);
    rig.chip->advance(1'000 * kUs);
    EXPECT_TRUE(rig.chip->busy());
}

TEST_F(AmdFlash, UnlockBypassProgramsWithTwoCycles)
{
    rig.amd(0x20);
    for (uint32_t i = 0; i < 4; ++i) {
        rig.cycles({{0, 0xA0}, {0x100 + i, static_cast<uint16_t>(0x1100 * i)}});
        ASSERT_TRUE(rig.togglePoll(0x100 + i, kUs));
    }
    EXPECT_EQ(rig.word(0x103), 0x3300);
    rig.cycles({{0, 0x90}, {0, 0x00}});  // unlock bypass reset
    rig.cycles({{0, 0xA0}, {0x110, 0x0000}});
    EXPECT_FALSE(rig.chip->busy());
    EXPECT_EQ(rig.word(0x110), 0xFFFF);
    rig.amd(0x90);
    EXPECT_EQ(rig.chip->read(1), 0x2249);
}

TEST_F(AmdFlash, LowSupplyIgnoresWrites)
{
    rig.chip->setSupplyLow(true);
    program(0, 0x0000);
    EXPECT_FALSE(rig.chip->busy());
    EXPECT_EQ(rig.chip->read(0), 0xFFFF);
}

}  // namespace
}  // namespace ventrix::sim::devices
