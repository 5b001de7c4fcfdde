// The CFI query tables of the modelled parts, and how each part decodes the
// query and the command addresses on its bus.
#include "FlashRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace ventrix::sim::devices {
namespace {

// Reads the query table the way a host does for one chip in word mode or an
// x8 chip: 0x98 at query address 0x55, one data unit per query address, the
// low byte of each.
std::vector<uint8_t> readCfi(FlashRig& rig)
{
    rig.chip->write(0x55, 0x98);
    std::vector<uint8_t> table(0x100);
    for (uint32_t a = 0x10; a < 0x100; ++a)
        table[a] = static_cast<uint8_t>(rig.chip->read(a));
    return table;
}

uint16_t le16(const std::vector<uint8_t>& t, size_t at)
{
    return static_cast<uint16_t>(t[at] | t[at + 1] << 8);
}

struct QueryCase {
    const char* preset;
    uint16_t commandSet;
    uint16_t extended;    // address P of the primary extended table
    const char* version;  // of the extended table
    uint16_t interface;   // device interface code
    uint8_t bufferExponent;
    std::vector<EraseRegion> listed;                // regions as the table lists them
    std::vector<std::pair<size_t, uint8_t>> bytes;  // further query bytes the datasheet gives
};

class CfiQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(CfiQuery, TableDescribesThePart)
{
    const auto& q = GetParam();
    FlashRig rig(q.preset);
    auto t = readCfi(rig);
    EXPECT_EQ(std::string(t.begin() + 0x10, t.begin() + 0x13), "QRY");
    EXPECT_EQ(le16(t, 0x13), q.commandSet);
    EXPECT_EQ(le16(t, 0x15), q.extended);
    EXPECT_EQ(std::string(t.begin() + q.extended, t.begin() + q.extended + 5), std::string("PRI") + q.version);
    EXPECT_EQ(1u << t[0x27], rig.chip->config().size());
    EXPECT_EQ(le16(t, 0x28), q.interface);
    EXPECT_EQ(le16(t, 0x2A), q.bufferExponent);
    ASSERT_EQ(t[0x2C], q.listed.size());
    for (size_t k = 0; k < q.listed.size(); ++k) {
        EXPECT_EQ(le16(t, 0x2D + 4 * k) + 1u, q.listed[k].count) << "region " << k;
        EXPECT_EQ(le16(t, 0x2F + 4 * k) * 256u, q.listed[k].size) << "region " << k;
    }
    for (auto [at, value] : q.bytes)
        EXPECT_EQ(t[at], value) << "query address 0x" << std::hex << at;
}

const std::vector<EraseRegion> kLv160Regions = {{1, 0x4000}, {2, 0x2000}, {1, 0x8000}, {31, 0x10000}};

INSTANTIATE_TEST_SUITE_P(
    Presets, CfiQuery,
    testing::Values(
        // Version 1.0 tables end at 0x4C: no boot flag at 0x4F. The top-boot part
        // lists its regions bottom first like the bottom-boot one.
        QueryCase{"amd-x16-bottom-2mb", 2, 0x40, "10", 2, 0, kLv160Regions, {{0x46, 2}, {0x4C, 0}, {0x4F, 0}}},
        QueryCase{"amd-x16-top-2mb", 2, 0x40, "10", 2, 0, kLv160Regions, {{0x46, 2}, {0x4F, 0}}},
        // From version 1.1 on the table says where the boot sectors are.
        QueryCase{"amd-x16-top-4mb", 2, 0x40, "11", 2, 0, {{8, 0x2000}, {63, 0x10000}}, {{0x4D, 0xB5}, {0x4F, 3}}},
        QueryCase{"amd-x16-buffered-16mb", 2, 0x40, "13", 2, 6, {{128, 0x20000}}, {{0x46, 2}, {0x49, 8}, {0x4F, 4}}},
        // Legacy lock/unlock (bit 3), no instant individual block locking (bit 5),
        // erase and program suspend (bits 1 and 2).
        QueryCase{"intel-x16-buffered-16mb", 1, 0x31, "11", 2, 5, {{128, 0x20000}}, {{0x36, 0xCE}, {0x3B, 1}}},
        QueryCase{
            "intel-x16-bottom-4mb", 3, 0x35, "10", 1, 0, {{8, 0x2000}, {63, 0x10000}}, {{0x3A, 0x66}, {0x3F, 3}}}),
    [](const testing::TestParamInfo<QueryCase>& param) {
        std::string name = param.param.preset;
        std::erase(name, '-');
        return name;
    });

TEST(CfiQuery, PartsWithoutCfiTakeTheQueryAsAnInvalidCommand)
{
    // An Intel part from before CFI (a board entry's "cfi": false) ignores it.
    CfiFlashConfig intelWithoutCfi = preset("intel-x16-bottom-4mb");
    intelWithoutCfi.cfi.clear();
    for (const auto& [name, config] : {std::pair{"amd-x8-512kb", preset("amd-x8-512kb")},
                                       {"amd-x16-bottom-256kb", preset("amd-x16-bottom-256kb")},
                                       {"intel without CFI", intelWithoutCfi}}) {
        FlashRig rig(config);
        rig.store[0x10 * rig.chip->config().unitBytes()] = 0x12;
        rig.chip->write(0x55, 0x98);
        EXPECT_EQ(rig.chip->read(0x10) & 0xFF, 0x12) << name;  // still array data
    }
}

TEST(CfiQuery, EveryPresetIsValidAndItsTableMatchesItsGeometry)
{
    for (auto name : cfiFlashPresetNames()) {
        const auto c = preset(std::string(name).c_str());
        EXPECT_EQ(checkConfig(c), "") << name;
        if (c.cfi.empty())
            continue;
        FlashRig rig(c);
        auto t = readCfi(rig);
        std::vector<EraseRegion> listed;
        for (size_t k = 0; k < t[0x2C]; ++k)
            listed.push_back({le16(t, 0x2D + 4 * k) + 1u, le16(t, 0x2F + 4 * k) * 256u});
        std::vector<EraseRegion> reversed(listed.rbegin(), listed.rend());
        auto same = [&](const std::vector<EraseRegion>& r) {
            return std::equal(r.begin(), r.end(), c.regions.begin(), c.regions.end(),
                              [](auto& a, auto& b) { return a.count == b.count && a.size == b.size; });
        };
        EXPECT_TRUE(same(listed) || (c.boot == BootBlock::Top && same(reversed))) << name;
        EXPECT_EQ(t[0x27], std::countr_zero(c.size())) << name;
        EXPECT_EQ(le16(t, 0x28), static_cast<uint16_t>(c.bus)) << name;
        EXPECT_EQ(t[0x2A] ? 1u << t[0x2A] : 0u, c.writeBufferBytes) << name;
    }
}

TEST(TopBoot, GeometryIsInAddressOrder)
{
    FlashRig rig("amd-x16-top-2mb");
    EXPECT_EQ(rig.chip->sectorCount(), 35u);
    EXPECT_EQ(rig.chip->sectorAt(0x1EFFFF), 30u);  // last 64 KB sector
    EXPECT_EQ(rig.chip->sectorAt(0x1F0000), 31u);  // 32 KB
    EXPECT_EQ(rig.chip->sectorAt(0x1FC000), 34u);  // the 16 KB boot sector at the top
}

TEST(CfiQuery, ResetLeavesQueryModeForTheArray)
{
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

// AMD command addresses by bus mode: x8 parts and x16 parts in word mode decode
// A10..A0 of their unit address, x8/x16 parts in byte mode A10..A-1.
TEST(AmdDecoding, EachBusModeTakesItsOwnCommandAddresses)
{
    struct Case {
        const char* preset;
        unsigned width;
        uint32_t unlock1, unlock2, query, deviceAt;
        uint16_t device;
        std::vector<uint32_t> wrongUnlock1;  // first unlock addresses the part does not take
    };
    const Case cases[] = {
        {"amd-x8-512kb", 8, 0x555, 0x2AA, 0, 0x01, 0x4F, {0xAAA, 0xAAAA}},
        {"amd-x16-bottom-2mb", 16, 0x555, 0x2AA, 0x55, 0x01, 0x2249, {0x554, 0xAAA}},
        {"amd-x16-bottom-2mb", 8, 0xAAA, 0x555, 0xAA, 0x02, 0x49, {0x555, 0xAAB, 0x5555}},
        {"amd-x16-buffered-16mb", 8, 0xAAA, 0x555, 0xAA, 0x02, 0x7E, {0x555, 0x2AA}},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.preset) + " x" + std::to_string(c.width);
        auto config = preset(c.preset);
        config.width = c.width;
        FlashRig rig(config);
        rig.store[c.deviceAt * config.unitBytes()] = 0x5A;
        for (uint32_t wrong : c.wrongUnlock1) {
            rig.cycles({{wrong, 0xAA}, {c.unlock2, 0x55}, {wrong, 0x90}});
            EXPECT_EQ(rig.chip->read(c.deviceAt) & 0xFF, 0x5A) << what << " took 0x" << std::hex << wrong;
        }
        // Address lines above A10 are not decoded: the cycles work in any sector.
        const uint32_t high = 0x10000;
        rig.cycles({{high + c.unlock1, 0xAA}, {high + c.unlock2, 0x55}, {high + c.unlock1, 0x90}});
        EXPECT_EQ(rig.chip->read(0), 0x01) << what;
        EXPECT_EQ(rig.chip->read(c.deviceAt), c.device) << what;
        rig.chip->write(0, 0xF0);
        EXPECT_EQ(rig.chip->read(c.deviceAt) & 0xFF, 0x5A) << what;
        if (!c.query)
            continue;
        rig.chip->write(c.query, 0x98);
        const uint32_t step = config.byteMode() ? 2 : 1;  // byte mode: query data at even bytes
        EXPECT_EQ(rig.chip->read(0x10 * step), 'Q') << what;
        EXPECT_EQ(rig.chip->read(0x12 * step), 'Y') << what;
        rig.chip->write(0, 0xF0);
    }
}

TEST(CfiQuery, AmdNeedsTheQueryAddress)
{
    FlashRig rig("amd-x16-bottom-2mb");
    rig.chip->write(0x56, 0x98);
    EXPECT_EQ(rig.chip->read(0x10), 0xFFFF);
}

TEST(CfiQuery, UnknownPresetAndBadDescriptions)
{
    EXPECT_FALSE(cfiFlashPreset("no-such-part"));
    auto c = preset("amd-x16-bottom-2mb");
    c.regions.push_back({1, 0x10000});  // size no longer a power of two
    EXPECT_FALSE(checkConfig(c).empty());
    c = preset("intel-x16-bottom-4mb");
    c.writeBufferBytes = 32;
    EXPECT_FALSE(checkConfig(c).empty());
    c = preset("amd-x8-512kb");
    c.width = 16;  // an x8-only part has no 16-bit mode
    EXPECT_EQ(checkConfig(c), "the flash part has no 16-bit mode");
    std::vector<uint8_t> small(100);
    std::string error;
    EXPECT_FALSE(CfiFlashChip::create(preset("amd-x8-512kb"), small, error));
    EXPECT_EQ(error, "flash store does not match the flash size");
}

}  // namespace
}  // namespace ventrix::sim::devices
