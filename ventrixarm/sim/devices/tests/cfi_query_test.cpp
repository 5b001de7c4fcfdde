#include "FlashRig.h"

#include <gtest/gtest.h>

namespace ventrix::sim::devices {
namespace {

// Reads the query table the way a host does for one chip: 0x98 at query
// address 0x55, one data unit per query address, the low byte of each.
std::vector<uint8_t> readCfi(FlashRig& rig) {
  rig.chip->write(0x55, 0x98);
  std::vector<uint8_t> table(0x100);
  for (uint32_t a = 0x10; a < 0x100; ++a) table[a] = static_cast<uint8_t>(rig.chip->read(a));
  return table;
}

uint16_t le16(const std::vector<uint8_t>& t, size_t at) { return static_cast<uint16_t>(t[at] | t[at + 1] << 8); }

struct QueryCase {
  const char* preset;
  uint16_t commandSet;
  uint16_t extended;         // address of the primary extended table
  uint8_t sizeExponent;
  uint8_t bufferExponent;
  std::vector<EraseRegion> listed;  // regions as the table lists them
  int bootFlag;              // byte at 0x4F, or -1 when the table is Intel's
};

class CfiQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(CfiQuery, TableDescribesThePart) {
  const auto& q = GetParam();
  FlashRig rig(q.preset);
  auto t = readCfi(rig);
  EXPECT_EQ(std::string(t.begin() + 0x10, t.begin() + 0x13), "QRY");
  EXPECT_EQ(le16(t, 0x13), q.commandSet);
  EXPECT_EQ(le16(t, 0x15), q.extended);
  EXPECT_EQ(std::string(t.begin() + q.extended, t.begin() + q.extended + 3), "PRI");
  EXPECT_EQ(t[0x27], q.sizeExponent);
  EXPECT_EQ(t[0x2A], q.bufferExponent);
  ASSERT_EQ(t[0x2C], q.listed.size());
  for (size_t k = 0; k < q.listed.size(); ++k) {
    EXPECT_EQ(le16(t, 0x2D + 4 * k) + 1u, q.listed[k].count) << "region " << k;
    EXPECT_EQ(le16(t, 0x2F + 4 * k) * 256u, q.listed[k].size) << "region " << k;
  }
  if (q.bootFlag >= 0) {
    EXPECT_EQ(t[0x4F], q.bootFlag);
  }
  EXPECT_GT(t[0x1F], 0);  // typical word program time
  EXPECT_GT(t[0x21], 0);  // typical block erase time
}

INSTANTIATE_TEST_SUITE_P(
    Presets, CfiQuery,
    testing::Values(
        QueryCase{"amd-x16-buffered-16mb", 2, 0x40, 24, 5, {{128, 0x20000}}, 0},
        QueryCase{"amd-x16-bottom-2mb", 2, 0x40, 21, 0, {{1, 0x4000}, {2, 0x2000}, {1, 0x8000}, {31, 0x10000}}, 2},
        // Top boot: listed bottom-boot first, flagged 3 so that readers reverse it.
        QueryCase{"amd-x16-top-2mb", 2, 0x40, 21, 0, {{1, 0x4000}, {2, 0x2000}, {1, 0x8000}, {31, 0x10000}}, 3},
        QueryCase{"amd-x8-512kb", 2, 0x40, 19, 0, {{8, 0x10000}}, 0},
        QueryCase{"intel-x16-buffered-16mb", 1, 0x31, 24, 5, {{128, 0x20000}}, -1},
        QueryCase{"intel-x16-bottom-4mb", 3, 0x35, 22, 0, {{8, 0x2000}, {63, 0x10000}}, -1}),
    [](const testing::TestParamInfo<QueryCase>& param) {
      std::string name = param.param.preset;
      std::erase(name, '-');
      return name;
    });

TEST(CfiQuery, TopBootGeometryIsInAddressOrder) {
  FlashRig rig("amd-x16-top-2mb");
  EXPECT_EQ(rig.chip->sectorCount(), 35u);
  EXPECT_EQ(rig.chip->sectorAt(0x1EFFFF), 30u);   // last 64 KB sector
  EXPECT_EQ(rig.chip->sectorAt(0x1F0000), 31u);   // 32 KB
  EXPECT_EQ(rig.chip->sectorAt(0x1FC000), 34u);   // the 16 KB boot sector at the top
}

TEST(CfiQuery, ResetLeavesQueryModeForTheArray) {
  for (const char* name : {"amd-x16-bottom-2mb", "intel-x16-buffered-16mb"}) {
    FlashRig rig(name);
    rig.store[0x20] = 0x12;  // word 0x10, where the query shows "Q"
    rig.store[0x21] = 0x34;
    rig.chip->write(0x55, 0x98);
    EXPECT_EQ(rig.chip->read(0x10), 'Q') << name;
    rig.cycles({{0x55, 0xFF}, {0x55, 0xF0}});  // what hosts write to leave either command set's query
    EXPECT_EQ(rig.chip->read(0x10), 0x3412) << name;
  }
}

TEST(CfiQuery, AmdNeedsTheQueryAddress) {
  FlashRig rig("amd-x16-bottom-2mb");
  rig.chip->write(0x56, 0x98);
  EXPECT_EQ(rig.chip->read(0x10), 0xFFFF);
}

TEST(CfiQuery, UnknownPresetAndBadDescriptions) {
  EXPECT_FALSE(cfiFlashPreset("no-such-part"));
  auto c = preset("amd-x16-bottom-2mb");
  c.regions.push_back({1, 0x10000});  // size no longer a power of two
  EXPECT_FALSE(checkConfig(c).empty());
  c = preset("intel-x16-bottom-4mb");
  c.writeBufferBytes = 32;
  EXPECT_FALSE(checkConfig(c).empty());
  std::vector<uint8_t> small(100);
  std::string error;
  EXPECT_FALSE(CfiFlashChip::create(preset("amd-x8-512kb"), small, error));
  EXPECT_EQ(error, "flash store does not match the flash size");
}

}  // namespace
}  // namespace ventrix::sim::devices
