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
  uint16_t waitReady(uint32_t address, uint64_t stepNs = 1'000'000) {
    uint16_t s = 0;
    for (int i = 0; i < 100000 && !((s = rig.chip->read(address)) & kReady); ++i) rig.chip->advance(stepNs);
    return s;
  }
};

TEST_F(IntelFlash, IdentifierAndLockStatusThenReadArray) {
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

TEST_F(IntelFlash, WordProgramReportsBusyThenReady) {
  rig.store[0x10] = 0x0F;  // word 8 holds 0xFF0F
  rig.cycles({{8, 0x40}, {8, 0xA5F0}});
  EXPECT_EQ(rig.chip->read(8), 0x00);          // status: busy
  rig.chip->write(8, 0xFF);                    // ignored while busy
  EXPECT_EQ(waitReady(8, 1'000), kReady);
  rig.chip->write(0, 0xFF);
  EXPECT_EQ(rig.chip->read(8), 0xA500);        // "1 over 0" stays 0
  EXPECT_GE(rig.chip->now(), t.wordProgram.typicalNs);
}

TEST_F(IntelFlash, StatusBitsOfFailedOperations) {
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
    if (c.erase) r.cycles({{kBlock1, 0x20}, {kBlock1, 0xD0}});
    else r.cycles({{kBlock1, 0x10}, {kBlock1, 0x0000}});
    r.chip->advance(10'000'000'000);
    EXPECT_EQ(r.chip->read(kBlock1), c.status) << c.what;
    r.chip->write(0, 0x70);                        // errors stay until cleared
    EXPECT_EQ(r.chip->read(0), c.status) << c.what;
    r.chip->write(0, 0x50);
    EXPECT_EQ(r.chip->read(0), kReady) << c.what;
  }
}

TEST_F(IntelFlash, EraseClearsOneBlockAfterItsTime) {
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

TEST_F(IntelFlash, BadSecondCycleIsACommandSequenceError) {
  rig.store[2 * kBlock1] = 0;
  rig.cycles({{kBlock1, 0x20}, {kBlock1, 0xFF}});
  EXPECT_EQ(rig.chip->read(kBlock1), 0xB0);
  rig.cycles({{0, 0x50}, {kBlock1, 0x60}, {kBlock1, 0x02}});
  EXPECT_EQ(rig.chip->read(kBlock1), 0xB0);
  rig.chip->write(0, 0xFF);
  EXPECT_EQ(rig.word(kBlock1), 0xFF00);
  EXPECT_FALSE(rig.chip->sectorLocked(1));
}

TEST_F(IntelFlash, BufferedProgram) {
  rig.chip->write(kBlock1, 0xE8);
  EXPECT_EQ(rig.chip->read(kBlock1), kReady);  // buffer available
  rig.chip->write(kBlock1, 15);
  for (uint16_t i = 0; i < 16; ++i) rig.chip->write(kBlock1 + 16 + i, static_cast<uint16_t>(0xA000 + i));
  rig.chip->write(kBlock1, 0xD0);
  EXPECT_EQ(rig.chip->read(kBlock1), 0x00);
  EXPECT_EQ(waitReady(kBlock1, 10'000), kReady);
  for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(rig.word(kBlock1 + 16 + i), 0xA000 + i);

  FlashRig over("intel-x16-buffered-16mb");
  over.cycles({{kBlock1, 0xE8}, {kBlock1, 16}});  // 17 words do not fit
  EXPECT_EQ(over.chip->read(kBlock1), 0xB0);
}

TEST_F(IntelFlash, SuspendedEraseLetsTheArrayBeReadAndResumes) {
  std::fill(rig.store.begin(), rig.store.begin() + 0x40000, uint8_t{0});
  rig.cycles({{kBlock1, 0x20}, {kBlock1, 0xD0}});
  rig.chip->advance(t.sectorErase.typicalNs / 2);
  rig.chip->write(kBlock1, 0xB0);
  EXPECT_EQ(rig.chip->read(kBlock1), 0xC0);   // ready, erase suspended
  rig.chip->advance(t.sectorErase.typicalNs); // suspended time does not count
  rig.chip->write(0, 0xFF);
  EXPECT_EQ(rig.chip->read(0), 0);
  rig.chip->write(kBlock1, 0xD0);
  EXPECT_EQ(rig.chip->read(kBlock1), 0x00);
  rig.chip->advance(t.sectorErase.typicalNs / 2);
  EXPECT_EQ(rig.chip->read(kBlock1), kReady);
  EXPECT_EQ(rig.word(kBlock1), 0xFFFF);
}

TEST(IntelFlashLocking, BlocksLockedAtResetNeedUnlocking) {
  FlashRig rig("intel-x16-bottom-4mb");  // 8 x 8 KB, 63 x 64 KB
  rig.chip->reset();
  rig.cycles({{0x1000, 0x40}, {0x1000, 0x1234}});
  EXPECT_EQ(rig.chip->read(0x1000), 0x92);
  rig.cycles({{0, 0x50}, {0x1000, 0x60}, {0x1000, 0xD0}});  // unlock block 1
  rig.chip->advance(rig.chip->config().timings.lockNs);
  EXPECT_EQ(rig.chip->read(0x1000), 0x80);
  EXPECT_FALSE(rig.chip->sectorLocked(1));
  EXPECT_TRUE(rig.chip->sectorLocked(0));
  rig.cycles({{0x1000, 0x40}, {0x1000, 0x1234}});
  rig.chip->advance(rig.chip->config().timings.wordProgram.typicalNs);
  EXPECT_EQ(rig.chip->read(0x1000), 0x80);
  rig.cycles({{0x1000, 0x60}, {0x1000, 0x01}});            // lock it again
  rig.chip->advance(rig.chip->config().timings.lockNs);
  EXPECT_TRUE(rig.chip->sectorLocked(1));
  rig.chip->write(0, 0xFF);
  EXPECT_EQ(rig.chip->read(0x1000), 0x1234);
}

}  // namespace
}  // namespace ventrix::sim::devices
