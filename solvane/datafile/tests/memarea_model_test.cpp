// Images built from many records in shuffled order, checked against a plain
// byte map: whatever the order of the additions, an image holds the bytes
// the map holds, as one range per run of consecutive addresses, and rejects
// exactly the additions that would overlap.
#include "MemAreaTestUtil.h"

#include "datafile/MemArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

namespace {

// Reference model with one map entry per stored byte, holding patternAt of its address, so runs
// and erasures can be checked byte by byte.
class ByteMap {
public:
    int add(uint32_t addr, uint32_t size)
    {
        // lower_bound finds the first stored byte at or above addr; the add is refused if that
        // byte lies below the end, which is computed in 64 bits so that 0xFFFFFFF0 + 0x10 gives
        // 0x100000000 instead of 0. A size of 0 is never refused and adds nothing.
        const auto it = bytes_.lower_bound(addr);
        if (it != bytes_.end() && it->first < uint64_t{addr} + size) {
            return -1;
        }
        for (uint32_t k = 0; k < size; ++k) {
            bytes_[addr + k] = patternAt(addr + k);
        }
        return 0;
    }
    // Both ends are inclusive, as with MEMAREA_DeleteRange.
    void erase(uint32_t first, uint32_t last) { bytes_.erase(bytes_.lower_bound(first), bytes_.upper_bound(last)); }

    // Joins consecutive addresses into (start, length) pairs in ascending order, the form layoutOf
    // returns: bytes at 0x10, 0x11 and 0x13 give {0x10, 2} and {0x13, 1}.
    Layout runs() const
    {
        Layout layout;
        for (const auto& [addr, value] : bytes_) {
            if (!layout.empty() && layout.back().first + layout.back().second == addr) {
                ++layout.back().second;
            } else {
                layout.emplace_back(addr, 1);
            }
        }
        return layout;
    }

private:
    std::map<uint32_t, uint8_t> bytes_;
};

struct Record {
    uint32_t addr;
    uint32_t size;
};

// Records of sizeOf(i) bytes, each gapOf(i) bytes behind the one before.
template <typename Size, typename Gap>
std::vector<Record> records(size_t count, Size sizeOf, Gap gapOf)
{
    std::vector<Record> list;
    uint32_t addr = 0x1000;
    for (size_t i = 0; i < count; ++i) {
        list.push_back({addr, sizeOf(i)});
        // The next record starts gapOf(i) bytes after the end of this one; a gap of 0 makes the
        // two adjacent.
        addr += list.back().size + gapOf(i);
    }
    return list;
}

enum class Order { Shuffled, Descending, Ascending };

struct ModelCase {
    const char* name;
    std::vector<Record> records;
    Order order;
};

// One engine with a fixed seed serves case building, shuffling and deletion, so a full run draws
// the same numbers each time; running only some of the tests changes what each one draws.
std::mt19937& generator()
{
    static std::mt19937 engine(2024);
    return engine;
}

std::vector<ModelCase> cases()
{
    auto bytes16 = [](size_t) { return 16u; };
    auto noGap = [](size_t) { return 0u; };
    // Sizes from 1 to 48 and, on the next line, gaps from 0 to 2.
    auto anySize = [](size_t) { return 1 + static_cast<uint32_t>(generator()() % 48); };
    auto smallGap = [](size_t) { return static_cast<uint32_t>(generator()() % 3); };
    return {
        {"AdjacentRecordsShuffled", records(5000, bytes16, noGap), Order::Shuffled},
        {"AdjacentRecordsDescending", records(5000, bytes16, noGap), Order::Descending},
        {"RecordsWithGapsShuffled", records(5000, bytes16, bytes16), Order::Shuffled},
        {"RecordsWithGapsDescending", records(3000, bytes16, bytes16), Order::Descending},
        {"MixedSizesAndGapsShuffled", records(5000, anySize, smallGap), Order::Shuffled},
        {"MixedSizesAndGapsAscending", records(5000, anySize, smallGap), Order::Ascending},
    };
}

class MemAreaModel : public testing::TestWithParam<ModelCase> {
protected:
    // Image and model take the same additions in the same order; each addPattern result must equal
    // the model's 0 or -1.
    void SetUp() override
    {
        std::vector<Record> list = GetParam().records;
        if (GetParam().order == Order::Shuffled) {
            std::shuffle(list.begin(), list.end(), generator());
            // Repeats of records already added, and records straddling two:
            // every one of them overlaps.
            for (size_t i = 0; i < 200; ++i) {
                const Record& r = list[generator()() % list.size()];
                // Odd i repeats r; even i adds 2 bytes from r's last byte, e.g. {0x100F, 2} for r
                // = {0x1000, 16}. The position is random, so the extra record may come before r,
                // and then r is the one refused, which the model decides the same way.
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(generator()() % list.size()),
                            i % 2 ? r : Record{r.addr + r.size - 1, 2});
            }
        } else if (GetParam().order == Order::Descending) {
            std::reverse(list.begin(), list.end());
        }
        for (const Record& r : list) {
            ASSERT_EQ(addPattern(*image, r.addr, r.size), model.add(r.addr, r.size)) << std::hex << r.addr;
        }
    }

    void expectModel()
    {
        const Layout layout = layoutOf(*image);
        ASSERT_EQ(layout, model.runs());
        EXPECT_EQ(MEMAREA_GetNumRanges(*image), layout.size());
        uint32_t total = 0;
        for (auto [start, size] : layout) {
            total += size;
            std::vector<uint8_t> block(size);
            uint32_t at = 0;
            // No gap bridging and a length limit of exactly the range size, so one call must
            // return the whole range from its start.
            const MemBlockRequest request{start, start + size - 1, 0, 0xFF, size};
            ASSERT_EQ(MEMAREA_GetData(*image, request, block, {}, at), size);
            EXPECT_EQ(at, start);
            EXPECT_EQ(block, patternBytes(start, size)) << std::hex << start;
        }
        EXPECT_EQ(MEMAREA_GetNumBytes(*image), total);
    }

    MemAreaPtr image = MEMAREA_Create();
    ByteMap model;
};

TEST_P(MemAreaModel, HoldsWhatAByteMapHolds)
{
    expectModel();
}

TEST_P(MemAreaModel, DeletesWhatAByteMapDeletes)
{
    const uint32_t first = MEMAREA_GetFirstAddr(*image);
    const uint32_t span = MEMAREA_GetLastAddr(*image) - first + 1;
    for (int i = 0; i < 300; ++i) {
        const uint32_t from = first + static_cast<uint32_t>(generator()() % span);
        // Most deletions reach up to 63 bytes past from, every tenth up to 4095, and they may run
        // past the last address.
        const uint32_t to = from + static_cast<uint32_t>(generator()() % (i % 10 ? 64 : 4096));
        MEMAREA_DeleteRange(*image, from, to);
        model.erase(from, to);
    }
    expectModel();
    // The holes fill again, in any order.
    std::vector<Record> holes;
    const Layout layout = layoutOf(*image);
    for (size_t i = 1; i < layout.size(); ++i) {
        const uint32_t end = layout[i - 1].first + layout[i - 1].second;
        // Each hole runs from the end of one range to the start of the next, so adding all of them
        // must join the image into one range.
        holes.push_back({end, layout[i].first - end});
    }
    std::shuffle(holes.begin(), holes.end(), generator());
    for (const Record& h : holes) {
        ASSERT_EQ(addPattern(*image, h.addr, h.size), model.add(h.addr, h.size));
    }
    expectModel();
    EXPECT_EQ(MEMAREA_GetNumRanges(*image), 1u);
}

TEST_P(MemAreaModel, MovesAndMergesAsAWhole)
{
    auto moved = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_Merge(*moved, *image), 0);
    // The two offsets add up to 0x100000000, which wraps to 0, so the merged copy ends at its
    // original addresses and the model still describes it.
    ASSERT_EQ(MEMAREA_Relocate(*moved, 0x10000000), 0);
    ASSERT_EQ(MEMAREA_Relocate(*moved, 0xF0000000), 0);
    image = std::move(moved);
    expectModel();
}

// cases() runs when the suite is instantiated, before any test runs.
INSTANTIATE_TEST_SUITE_P(Records, MemAreaModel, testing::ValuesIn(cases()), CaseName());

}  // namespace
