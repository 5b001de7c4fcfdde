#include "FlashRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace ventrix::sim::devices {
namespace {

constexpr uint16_t kReady = 0x80;
constexpr uint32_t kBlock1 = 0x10000;  // word address of the second 128 KB block

class IntelFlash : public testing::Test {
protected:
    FlashRig rig{"intel-x16-buffered-16mb"};
    const FlashTimings& t = rig.chip->config().timings;

    // Reads the status until ready, as the host does; the final status.
    uint16_t waitReady(uint32_t address, uint64_t stepNs = 1'000'000)
    {
        uint16_t s = 0;
        for (int i = 0; i < 100000 && !((s = rig.chip->read(address)) & kReady); ++i)
            rig.chip->advance(stepNs);
        return s;
    }
};

TEST_F(IntelFlash, IdentifierAndLockStatusThenReadArray)
{
    rig.store[0] = 0x42;
    rig.chip->setPermanentLock(1, true);
    rig.chip->write(0x5555, 0x90);
    EXPECT_EQ(rig.chip->read(0), 0x0089);
    EXPECT_EQ(rig.chip->read(1), 0x0018);
    EXPECT_EQ(rig.chip->read(2), 0);
    EXPECT_EQ(rig.chip->read(kBlock1 + 2), 1);
    rig.chip->write(0, 0xFF);
    EXPECT_EQ(rig.chip->read(0), 0xFF42);
}

// A StrataFlash word program takes about 210 us (the AMD parts' 11 us would
// hide a host that polls too briefly).
TEST_F(IntelFlash, WordProgramReportsBusyThenReadyAtTheDatasheetTime)
{
    rig.store[0x10] = 0x0F;  // word 8 holds 0xFF0F
    rig.cycles({{8, 0x40}, {8, 0xA5F0}});
    EXPECT_EQ(rig.chip->read(8), 0x00);  // status: busy
    rig.chip->write(8, 0xFF);            // ignored while busy
    rig.chip->advance(150'000);
    EXPECT_EQ(rig.chip->read(8), 0x00);
    EXPECT_EQ(waitReady(8, 1'000), kReady);
    EXPECT_LE(rig.chip->now(), 630'000u);
    rig.chip->write(0, 0xFF);
    EXPECT_EQ(rig.chip->read(8), 0xA500);  // "1 over 0" stays 0, and is no error
}

TEST_F(IntelFlash, StatusBitsOfFailedOperations)
{
    struct Case {
        const char* what;
        std::function<void(CfiFlashChip&)> fault;
        bool erase;
        uint16_t status;
    };
    const Case cases[] = {
        {"erase", [](CfiFlashChip&) {}, true, 0x80},
        {"erase of a locked block", [](CfiFlashChip& c) { c.setPermanentLock(1, true); }, true, 0xA2},
        {"erase that fails", [](CfiFlashChip& c) { c.setEraseFault(1, true); }, true, 0xA0},
        {"erase at low voltage", [](CfiFlashChip& c) { c.setSupplyLow(true); }, true, 0xA8},
        {"program", [](CfiFlashChip&) {}, false, 0x80},
        {"program of a locked block", [](CfiFlashChip& c) { c.setPermanentLock(1, true); }, false, 0x92},
        {"program of a stuck bit", [](CfiFlashChip& c) { c.setStuckBits(2 * kBlock1, 0x01); }, false, 0x90},
        {"program at low voltage", [](CfiFlashChip& c) { c.setSupplyLow(true); }, false, 0x98},
    };
    for (const auto& c : cases) {
        FlashRig r("intel-x16-buffered-16mb");
        c.fault(*r.chip);
        if (c.erase)
            r.cycles({{kBlock1, 0x20}, {kBlock1, 0xD0}});
        else
            r.cycles({{kBlock1, 0x10}, {kBlock1, 0x0000}});
        r.chip->advance(10'000'000'000);
        EXPECT_EQ(r.chip->read(kBlock1), c.status) << c.what;
        r.chip->write(0, 0x70);  // errors stay until cleared
        EXPECT_EQ(r.chip->read(0), c.status) << c.what;
        r.chip->write(0, 0x50);
        EXPECT_EQ(r.chip->read(0), kReady) << c.what;
    }
}

TEST_F(IntelFlash, EraseClearsOneBlockAfterItsTime)
{
    std::fill(rig.store.begin(), rig.store.begin() + 0x40000, uint8_t{0});
    rig.cycles({{kBlock1 + 5, 0x20}, {kBlock1 + 5, 0xD0}});
    rig.chip->advance(t.sectorErase.typicalNs - 1);
    EXPECT_EQ(rig.chip->read(kBlock1), 0x00);
    rig.chip->advance(1);
    EXPECT_EQ(rig.chip->read(kBlock1), kReady);
    EXPECT_EQ(rig.word(kBlock1 - 1), 0);
    EXPECT_EQ(rig.word(kBlock1), 0xFFFF);
    EXPECT_EQ(rig.word(2 * kBlock1 - 1), 0xFFFF);
}

TEST_F(IntelFlash, BadSecondCycleIsACommandSequenceError)
{
    rig.store[2 * kBlock1] = 0;
    rig.cycles({{kBlock1, 0x20}, {kBlock1, 0xFF}});
    EXPECT_EQ(rig.chip->read(kBlock1), 0xB0);
    rig.cycles({{0, 0x50}, {kBlock1, 0x60}, {kBlock1, 0x02}});
    EXPECT_EQ(rig.chip->read(kBlock1), 0xB0);
    rig.chip->write(0, 0xFF);
    EXPECT_EQ(rig.word(kBlock1), 0xFF00);
    EXPECT_FALSE(rig.chip->sectorLocked(1));
}

TEST_F(IntelFlash, BufferedProgram)
{
    rig.chip->write(kBlock1, 0xE8);
    EXPECT_EQ(rig.chip->read(kBlock1), kReady);  // buffer available
    rig.chip->write(kBlock1, 15);
    for (uint16_t i = 0; i < 16; ++i)
        rig.chip->write(kBlock1 + 16 + i, static_cast<uint16_t>(0xA000 + i));
    rig.chip->write(kBlock1, 0xD0);
    EXPECT_EQ(rig.chip->read(kBlock1), 0x00);
    EXPECT_EQ(waitReady(kBlock1, 10'000), kReady);
    for (uint16_t i = 0; i < 16; ++i)
        EXPECT_EQ(rig.word(kBlock1 + 16 + i), 0xA000 + i);

    FlashRig over("intel-x16-buffered-16mb");
    over.cycles({{kBlock1, 0xE8}, {kBlock1, 16}});  // 17 words do not fit
    EXPECT_EQ(over.chip->read(kBlock1), 0xB0);
}

TEST_F(IntelFlash, SuspendedEraseLetsTheArrayBeReadAndResumes)
{
    std::fill(rig.store.begin(), rig.store.begin() + 0x40000, uint8_t{0});
    rig.cycles({{kBlock1, 0x20}, {kBlock1, 0xD0}});
    rig.chip->advance(t.sectorErase.typicalNs / 2);
    rig.chip->write(kBlock1, 0xB0);
    EXPECT_EQ(rig.chip->read(kBlock1), 0x00);  // busy for the suspend latency
    rig.chip->advance(t.suspendLatencyNs);
    EXPECT_EQ(rig.chip->read(kBlock1), 0xC0);    // ready, erase suspended
    rig.chip->advance(t.sectorErase.typicalNs);  // suspended time does not count
    rig.chip->write(0, 0xFF);
    EXPECT_EQ(rig.chip->read(0), 0);
    rig.chip->write(kBlock1, 0xD0);
    EXPECT_EQ(rig.chip->read(kBlock1), 0x00);
    rig.chip->advance(t.sectorErase.typicalNs / 2 - t.suspendLatencyNs);
    EXPECT_EQ(rig.chip->read(kBlock1), kReady);
    EXPECT_EQ(rig.word(kBlock1), 0xFFFF);
}

TEST_F(IntelFlash, ProgramsRunDuringEraseSuspendOutsideTheSuspendedBlock)
{
    const uint32_t block2 = 2 * kBlock1;
    rig.cycles({{kBlock1, 0x20}, {kBlock1, 0xD0}});
    rig.chip->advance(t.sectorErase.typicalNs / 2);
    rig.chip->write(kBlock1, 0xB0);
    rig.chip->advance(t.suspendLatencyNs);
    rig.cycles({{block2, 0x40}, {block2, 0x1234}});
    EXPECT_EQ(waitReady(block2, 10'000), 0xC0);  // ready, the erase still suspended
    rig.cycles({{block2, 0xE8}, {block2, 0}, {block2 + 1, 0x5678}, {block2, 0xD0}});
    EXPECT_EQ(waitReady(block2, 10'000), 0xC0);
    rig.cycles({{kBlock1 + 8, 0x40}, {kBlock1 + 8, 0x0000}});  // not into the suspended block
    EXPECT_EQ(rig.chip->read(0), 0xD0);
    rig.cycles({{0, 0x50}, {0, 0xD0}});  // resume
    EXPECT_EQ(waitReady(kBlock1), kReady);
    EXPECT_EQ(rig.word(block2), 0x1234);
    EXPECT_EQ(rig.word(block2 + 1), 0x5678);
    EXPECT_EQ(rig.word(kBlock1 + 8), 0xFFFF);
}

// After a failed program (SR.4) the device refuses Write to Buffer: the
// extended status never shows the buffer available until Clear Status.
TEST_F(IntelFlash, WriteToBufferIsRefusedWhileAnErrorBitIsSet)
{
    rig.chip->setStuckBits(2 * kBlock1, 0x01);
    rig.cycles({{kBlock1, 0x40}, {kBlock1, 0x0000}});
    ASSERT_EQ(waitReady(kBlock1), 0x90);
    rig.chip->write(kBlock1 + 16, 0xE8);
    EXPECT_EQ(rig.chip->read(kBlock1 + 16), 0x00);  // XSR.7: not available
    rig.cycles({{kBlock1 + 16, 0}, {kBlock1 + 16, 0x1111}, {kBlock1 + 16, 0xD0}});
    rig.chip->advance(10'000'000);
    rig.cycles({{0, 0xFF}});
    EXPECT_EQ(rig.word(kBlock1 + 16), 0xFFFF);
    rig.cycles({{0, 0x50}, {kBlock1 + 16, 0xE8}});
    EXPECT_EQ(rig.chip->read(kBlock1 + 16), kReady);  // available again
}

// A buffer may start anywhere: the loads span one buffer's length from the
// first; crossing an aligned page only costs time.
TEST_F(IntelFlash, UnalignedWriteToBufferProgramsWithinItsSpan)
{
    const uint32_t start = kBlock1 + 10;  // halfway into a 16-word page
    rig.cycles({{kBlock1, 0xE8}, {kBlock1, 15}});
    for (uint16_t i = 0; i < 16; ++i)
        rig.chip->write(start + i, static_cast<uint16_t>(0xB000 + i));
    rig.chip->write(kBlock1, 0xD0);
    EXPECT_EQ(waitReady(kBlock1, 1'000), kReady);
    EXPECT_GE(rig.chip->now(), 2 * t.bufferProgram.typicalNs);
    for (uint16_t i = 0; i < 16; ++i)
        EXPECT_EQ(rig.word(start + i), 0xB000 + i);
    EXPECT_EQ(rig.word(start + 16), 0xFFFF);

    FlashRig beyond("intel-x16-buffered-16mb");
    beyond.cycles({{kBlock1, 0xE8}, {kBlock1, 1}, {start, 0}, {start + 16, 0}});  // 16 words past the first
    EXPECT_EQ(beyond.chip->read(kBlock1), 0xB0);
}

// StrataFlash lock bits: set one block at a time; 0x60/0xD0 clears every
// block's bit in one operation of about half a second; a reset keeps them.
TEST_F(IntelFlash, ClearLockBitsClearsEveryBlockInItsTime)
{
    for (uint32_t block : {1u, 5u}) {
        rig.cycles({{block * kBlock1, 0x60}, {block * kBlock1, 0x01}});
        EXPECT_EQ(rig.chip->read(0), 0x00);
        EXPECT_EQ(waitReady(0, 1'000), kReady);
        EXPECT_TRUE(rig.chip->sectorLocked(block));
    }
    rig.chip->reset();
    EXPECT_TRUE(rig.chip->sectorLocked(1) && rig.chip->sectorLocked(5));
    rig.cycles({{kBlock1, 0x60}, {kBlock1, 0xD0}});
    rig.chip->advance(400'000'000);
    EXPECT_EQ(rig.chip->read(0), 0x00);  // still clearing
    EXPECT_EQ(waitReady(0, 1'000'000), kReady);
    EXPECT_LE(rig.chip->now(), 0.7e9 + 2e6);
    EXPECT_FALSE(rig.chip->sectorLocked(1));
    EXPECT_FALSE(rig.chip->sectorLocked(5));
}

// Boot block parts: every block locked after reset; lock, unlock and lock-down
// one block at a time, at once.
TEST(IntelFlashLocking, BlocksLockedAtResetUnlockOneByOne)
{
    FlashRig rig("intel-x16-bottom-4mb");  // 8 x 8 KB, 63 x 64 KB
    rig.chip->reset();
    rig.cycles({{0x1000, 0x40}, {0x1000, 0x1234}});
    EXPECT_EQ(rig.chip->read(0x1000), 0x92);
    rig.cycles({{0, 0x50}, {0x1000, 0x60}, {0x1000, 0xD0}});  // unlock block 1
    EXPECT_EQ(rig.chip->read(0x1000), 0x80);
    EXPECT_FALSE(rig.chip->sectorLocked(1));
    EXPECT_TRUE(rig.chip->sectorLocked(0));
    rig.cycles({{0x1000, 0x40}, {0x1000, 0x1234}});
    rig.chip->advance(rig.chip->config().timings.wordProgram.typicalNs);
    EXPECT_EQ(rig.chip->read(0x1000), 0x80);
    rig.cycles({{0x1000, 0x60}, {0x1000, 0x01}});  // lock it again
    EXPECT_TRUE(rig.chip->sectorLocked(1));
    rig.chip->write(0, 0xFF);
    EXPECT_EQ(rig.chip->read(0x1000), 0x1234);

    rig.cycles({{0x2000, 0x60}, {0x2000, 0x2F}, {0x2000, 0x60}, {0x2000, 0xD0}});  // lock-down holds
    rig.cycles({{0x2000, 0x90}});
    EXPECT_EQ(rig.chip->read(0x2002), 3);  // locked, locked down
    rig.chip->reset();
    rig.cycles({{0x2000, 0x60}, {0x2000, 0xD0}});
    EXPECT_FALSE(rig.chip->sectorLocked(2));
}

}  // namespace
}  // namespace ventrix::sim::devices
