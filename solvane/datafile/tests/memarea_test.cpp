/*
 * Tests the memory image one operation at a time against small hand-built layouts. Most cases fill
 * bytes with addPattern, whose value depends on the address, so holdsPattern and patternAt can
 * show that an operation kept, moved or dropped exactly the right bytes. Pending edits form a
 * layer over the stored bytes: ReadByte reports an edited byte as its value plus 0x100 and a
 * reserved byte as -1, and edits become stored bytes only on commit. The last test drives an image
 * through the table of function pointers that takes it as a void pointer context.
 */
#include "MemAreaTestUtil.h"

#include "datafile/MemArea.h"
#include "datafile/MemAreaAccess.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// One addPattern call and the result it must give, 0 or -1.
struct Add {
    uint32_t addr;
    uint32_t size;
    int result;
};

struct AddCase {
    const char* name;
    std::vector<Add> adds;
    Layout expected;
};

class MemAreaAdd : public testing::TestWithParam<AddCase> {};

// The adds run in order; afterwards the ranges must be sorted and joined, and holdsPattern fails
// if a refused add left any byte behind.
TEST_P(MemAreaAdd, BuildsSortedMergedRangesAndRejectsOverlaps)
{
    auto image = MEMAREA_Create();
    for (const Add& a : GetParam().adds) {
        EXPECT_EQ(addPattern(*image, a.addr, a.size), a.result) << std::hex << a.addr;
    }
    EXPECT_EQ(layoutOf(*image), GetParam().expected);
    EXPECT_TRUE(holdsPattern(*image));
}

// FillsGapBetweenTwoRanges ends with one range from 0x100 to 0x3FF because touching ranges join;
// AppendRunningIntoNextRange shows that an add reaching 0x10 bytes into the next range is refused
// whole; TopOfAddressSpace accepts a range ending exactly at 0xFFFFFFFF; a size of 0 returns 0 and
// adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemAreaAdd,
    testing::Values(
        AddCase{
            "FillsGapBetweenTwoRanges", {{0x100, 0x100, 0}, {0x300, 0x100, 0}, {0x200, 0x100, 0}}, {{0x100, 0x300}}},
        AddCase{"OverlapWithLaterRange", {{0x200, 0x100, 0}, {0x180, 0x100, -1}}, {{0x200, 0x100}}},
        AddCase{"StartInsideRange", {{0x200, 0x100, 0}, {0x250, 0x10, -1}, {0x2FF, 0x10, -1}}, {{0x200, 0x100}}},
        AddCase{"AppendRunningIntoNextRange",
                {{0x100, 0x100, 0}, {0x300, 0x100, 0}, {0x200, 0x110, -1}},
                {{0x100, 0x100}, {0x300, 0x100}}},
        AddCase{"Prepend", {{0x200, 0x100, 0}, {0x100, 0x100, 0}}, {{0x100, 0x200}}},
        AddCase{"InsertBetween",
                {{0x100, 0x10, 0}, {0x300, 0x10, 0}, {0x200, 0x10, 0}},
                {{0x100, 0x10}, {0x200, 0x10}, {0x300, 0x10}}},
        AddCase{"InsertInFront", {{0x300, 0x10, 0}, {0x100, 0x10, 0}}, {{0x100, 0x10}, {0x300, 0x10}}},
        AddCase{"TopOfAddressSpace",
                {{0xFFFFFFF0, 0x10, 0}, {0xFFFFFFE0, 0x20, -1}, {0xFFFFFF00, 0x100, -1}},
                {{0xFFFFFFF0, 0x10}}},
        AddCase{"EmptyAddChangesNothing", {{0x100, 0, 0}}, {}}),
    CaseName());

// The two reserved ranges touch and join into 0x1000 with size 0x2000, while the data at 0x3000,
// adjacent as well, stays a range of its own. A reserved byte reads as -1, counts for
// MEMAREA_Contains and refuses data added over it.
TEST(MemArea, ReservedRangesTakePartInLayoutWithoutJoiningData)
{
    auto image = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_AddReserved(*image, 0x1000, 0x1000), 0);
    ASSERT_EQ(MEMAREA_AddReserved(*image, 0x2000, 0x1000), 0);
    ASSERT_EQ(addPattern(*image, 0x3000, 0x10), 0);
    EXPECT_EQ(layoutOf(*image), (Layout{{0x1000, 0x2000}, {0x3000, 0x10}}));
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0x1000), -1);
    EXPECT_TRUE(MEMAREA_Contains(*image, 0x1000, 0x2000));
    EXPECT_EQ(MEMAREA_AddFilled(*image, 0x1800, 4, 0), -1);
}

// A new image reports one change; first and last address are inclusive, so 4 bytes at 0x10 end at
// 0x13.
TEST(MemArea, NewImageCountsAsModifiedAndEveryChangeCounts)
{
    auto image = MEMAREA_Create();
    EXPECT_EQ(MEMAREA_GetChangeCount(*image), 1u);
    MEMAREA_SetChangeCount(*image, 0);
    addPattern(*image, 0x10, 4);
    EXPECT_NE(MEMAREA_GetChangeCount(*image), 0u);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*image), 0x10u);
    EXPECT_EQ(MEMAREA_GetLastAddr(*image), 0x13u);
    EXPECT_EQ(MEMAREA_GetNumBytes(*image), 4u);
}

// GetRange on an empty image returns false and leaves its outputs untouched; ClipToData keeps the
// start and sets the size to 0; both end addresses read 0.
TEST(MemArea, EmptyImageReportsZeroes)
{
    auto image = MEMAREA_Create();
    uint32_t start = 7;
    uint32_t size = 9;
    EXPECT_FALSE(MEMAREA_GetRange(*image, 0, start, size));
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*image), 0u);
    EXPECT_EQ(MEMAREA_GetLastAddr(*image), 0u);
    MEMAREA_ClipToData(*image, start, size);
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(MEMAREA_FindUncovered(*image, 0, *image), -1);
}

// first and last are inclusive; a first above last deletes nothing.
struct DeleteCase {
    const char* name;
    uint32_t first;
    uint32_t last;
    Layout expected;
};

class MemAreaDelete : public testing::TestWithParam<DeleteCase> {};

TEST_P(MemAreaDelete, RemovesExactlyTheGivenAddresses)
{
    // Starting layout: 0x100 to 0x3FF, 0x800 to 0x8FF and 0xA00 to 0xAFF.
    auto image = MEMAREA_Create();
    addPattern(*image, 0x100, 0x300);
    addPattern(*image, 0x800, 0x100);
    addPattern(*image, 0xA00, 0x100);
    MEMAREA_DeleteRange(*image, GetParam().first, GetParam().last);
    EXPECT_EQ(layoutOf(*image), GetParam().expected);
    EXPECT_TRUE(holdsPattern(*image));
}

// SplitsRange removes 0x180 to 0x27F and keeps 0x100 with size 0x80 and 0x280 with size 0x180, up
// to 0x3FF; CutsTailAndHeadAndDropsBetween keeps 0x100 to 0x2FF, drops the range at 0x800 and
// keeps 0xA10 to 0xAFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemAreaDelete,
    testing::Values(
        DeleteCase{"SplitsRange", 0x180, 0x27F, {{0x100, 0x80}, {0x280, 0x180}, {0x800, 0x100}, {0xA00, 0x100}}},
        DeleteCase{"CutsTailAndHeadAndDropsBetween", 0x300, 0xA0F, {{0x100, 0x200}, {0xA10, 0xF0}}},
        DeleteCase{"WholeRangesOnly", 0x800, 0x8FF, {{0x100, 0x300}, {0xA00, 0x100}}},
        DeleteCase{"Everything", 0, 0xFFFFFFFF, {}},
        DeleteCase{"GapOnly", 0x400, 0x7FF, {{0x100, 0x300}, {0x800, 0x100}, {0xA00, 0x100}}},
        DeleteCase{"FirstAboveLastIsEmpty", 0x200, 0x100, {{0x100, 0x300}, {0x800, 0x100}, {0xA00, 0x100}}}),
    CaseName());

// In the requests below the values are, as the results show, the first and last address, the
// largest gap bridged, the fill byte, the largest length, and the start and end alignment as
// powers of two.
TEST(MemArea, GetDataBridgesGapsAlignsAndCuts)
{
    auto image = MEMAREA_Create();
    addPattern(*image, 0x102, 0x10);  // [0x102, 0x112)
    addPattern(*image, 0x113, 0x10);  // one-byte gap at 0x112
    addPattern(*image, 0x200, 0x10);

    // present gets 1 for each byte taken from the image and 0 for each filled gap or alignment
    // byte.
    std::vector<uint8_t> data(0x200);
    std::vector<uint8_t> present(0x200);
    uint32_t begin = 0;

    // No bridging: the first range alone, clipped at the start.
    EXPECT_EQ(MEMAREA_GetData(*image, {0x104, 0xFFFFFFFF, 0, 0xFF, 0x100, 0, 0}, data, present, begin), 0xEu);
    // The range 0x102 to 0x111 holds the request's start, so the block is 0x112 - 0x104 = 0xE
    // bytes and stops at the end of that range.
    EXPECT_EQ(begin, 0x104u);

    // Bridging a one-byte gap, aligned to 4 at both ends.
    EXPECT_EQ(MEMAREA_GetData(*image, {0, 0xFFFFFFFF, 1, 0xEE, 0x100, 2, 2}, data, present, begin), 0x24u);
    // The start 0x102 rounds down to 0x100 and the end 0x123 of the second range rounds up to
    // 0x124, giving 0x24 bytes; the gap before 0x200 is wider than one byte and is not bridged.
    EXPECT_EQ(begin, 0x100u);
    EXPECT_EQ(data[0], 0xEE);
    EXPECT_EQ(present[1], 0);
    EXPECT_EQ(data[2], patternAt(0x102));
    EXPECT_EQ(present[2], 1);
    EXPECT_EQ(data[0x12], 0xEE);
    EXPECT_EQ(present[0x12], 0);
    EXPECT_EQ(data[0x13], patternAt(0x113));

    // A large gap is bridged when allowed; the length is cut so the block
    // still ends on the alignment.
    EXPECT_EQ(MEMAREA_GetData(*image, {0x102, 0xFFFFFFFF, 0x1000, 0xFF, 0x47, 0, 4}, data, present, begin), 0x3Eu);
    // Without start alignment begin stays at 0x102; 0x102 + 0x47 = 0x149 rounds down to the
    // 16-byte boundary 0x140, giving 0x3E bytes.
    EXPECT_EQ(begin + 0x3E, 0x140u);

    // The end of the request clips the block; nothing in range gives 0.
    EXPECT_EQ(MEMAREA_GetData(*image, {0x200, 0x203, 0, 0xFF, 0x100, 0, 0}, data, present, begin), 4u);
    // 0x200 to 0x203 inclusive is 4 bytes, although the range holds 0x10.
    EXPECT_EQ(MEMAREA_GetData(*image, {0x300, 0xFFFFFFFF, 0, 0xFF, 0x100, 0, 0}, data, present, begin), 0u);
}

TEST(MemArea, GetDataNearTopOfAddressSpaceDoesNotWrap)
{
    auto image = MEMAREA_Create();
    addPattern(*image, 0xFFFFFFF0, 0x10);
    std::vector<uint8_t> data(0x100);
    uint32_t begin = 0;
    // The block ends at 2^32, which does not fit in 32 bits, yet the call returns the 8 bytes from
    // 0xFFFFFFF8 without wrapping begin.
    EXPECT_EQ(MEMAREA_GetData(*image, {0xFFFFFFF8, 0xFFFFFFFF, 0, 0xFF, 0x100, 0, 8}, data, {}, begin), 8u);
    EXPECT_EQ(begin, 0xFFFFFFF8u);
}

// With a minimum run of 64, a run of exactly 64 0xFF bytes is cut out and splits the range in two;
// a run of 63 stays and every byte is kept.
TEST(MemArea, EliminateBlankRemovesRunsOfAtLeastMinRun)
{
    for (uint32_t blank : {64u, 63u}) {
        auto image = MEMAREA_Create();
        std::vector<uint8_t> bytes(0x1000, 0x55);
        std::fill_n(bytes.begin() + 0x800, blank, uint8_t{0xFF});
        MEMAREA_AddData(*image, 0x10000, bytes);
        MEMAREA_EliminateBlank(*image, 64, 2, 2, {});
        EXPECT_EQ(layoutOf(*image).size(), blank == 64 ? 2u : 1u) << blank;
        EXPECT_EQ(MEMAREA_GetNumBytes(*image), 0x1000 - (blank == 64 ? 64u : 0u));
    }
}

// 0x20 blank bytes, the one-byte gap at 0x120 and 0x20 more make a run of 0x41 that goes; the 0xFF
// range at the top goes as well, leaving only the 0x00 byte at 0x141, and the callback must run at
// least twice.
TEST(MemArea, EliminateBlankCountsOneByteGapsAsBlankAndReportsProgress)
{
    auto image = MEMAREA_Create();
    MEMAREA_AddFilled(*image, 0x100, 0x20, 0xFF);
    MEMAREA_AddFilled(*image, 0x121, 0x20, 0xFF);  // 0x41 blank bytes with the gap
    MEMAREA_AddFilled(*image, 0x141, 1, 0x00);
    MEMAREA_AddFilled(*image, 0xFFFFFF00, 0x100, 0xFF);
    int calls = 0;
    MEMAREA_EliminateBlank(*image, 64, 2, 2, [&](uint32_t, uint32_t) { ++calls; });
    EXPECT_EQ(layoutOf(*image), (Layout{{0x141, 1}}));
    EXPECT_GE(calls, 2);
}

TEST(MemArea, RelocateWrapsAndSplitsAtTheTop)
{
    auto image = MEMAREA_Create();
    addPattern(*image, 0x80, 0x80);
    // -0x100 as uint32_t is 0xFFFFFF00, so the range at 0x80 moves to 0xFFFFFF80.
    MEMAREA_Relocate(*image, static_cast<uint32_t>(-0x100));
    EXPECT_EQ(layoutOf(*image), (Layout{{0xFFFFFF80, 0x80}}));
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0xFFFFFF80), patternAt(0x80));

    auto straddling = MEMAREA_Create();
    addPattern(*straddling, 0x10, 0x20);
    MEMAREA_AddEdit(*straddling, 0x10, 0xAB);
    // Moving 0x10 to 0x2F by 0xFFFFFFE0 wraps: 0x10 to 0x1F land at 0xFFFFFFF0 and up, 0x20 to
    // 0x2F at 0, giving two ranges; the pending edit at 0x10 moves with its byte and still reads
    // 0xAB plus 0x100.
    MEMAREA_Relocate(*straddling, static_cast<uint32_t>(-0x20));
    EXPECT_EQ(layoutOf(*straddling), (Layout{{0, 0x10}, {0xFFFFFFF0, 0x10}}));
    EXPECT_EQ(MEMAREA_ReadByte(*straddling, 0), patternAt(0x20));
    EXPECT_EQ(MEMAREA_ReadByte(*straddling, 0xFFFFFFF0), 0xAB + 0x100);
}

TEST(MemArea, PendingEditsOverlayUndoRevertAndCommit)
{
    auto image = MEMAREA_Create();
    addPattern(*image, 0x100, 0x10);
    MEMAREA_AddEdit(*image, 0x105, 0x11);
    MEMAREA_AddEdit(*image, 0x105, 0x22);
    // 0x122 is the later edit 0x22 with the 0x100 mark, lying over the earlier 0x11.
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0x105), 0x122);
    MEMAREA_UndoEdit(*image);
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0x105), 0x111);
    MEMAREA_RevertEdits(*image, 0x105);
    // RevertEdits drops every edit left at the address, so the stored pattern shows again.
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0x105), patternAt(0x105));

    // Edited values show in blocks; committing writes them and adds bytes
    // outside every range.
    MEMAREA_AddEdit(*image, 0x10F, 0x33);
    MEMAREA_AddEdit(*image, 0x110, 0x44);
    std::array<uint8_t, 0x20> data{};
    uint32_t begin = 0;
    // The block stops at the range end 0x10F, so the edit at 0x110, outside every range, stays out
    // until the commit; the edit at 0x10F shows in the block without the 0x100 mark.
    EXPECT_EQ(MEMAREA_GetData(*image, {0x100, 0xFFFFFFFF, 0, 0xFF, 0x20, 0, 0}, data, {}, begin), 0x10u);
    EXPECT_EQ(data[0xF], 0x33);
    MEMAREA_CommitEdits(*image);
    EXPECT_EQ(layoutOf(*image), (Layout{{0x100, 0x11}}));
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0x10F), 0x33);
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0x110), 0x44);
    // Committing turns edits into stored bytes, which read without the 0x100 mark, joins 0x110 to
    // the range and sets the change count to 0.
    EXPECT_EQ(MEMAREA_GetChangeCount(*image), 0u);
}

TEST(MemArea, WriteBytesOverwritesAndJoinsNeighbours)
{
    auto image = MEMAREA_Create();
    addPattern(*image, 0x100, 4);
    addPattern(*image, 0x106, 4);
    const std::array<uint8_t, 4> bytes{1, 2, 3, 4};
    // Four bytes at 0x103 overwrite 0x103, fill the gap at 0x104 and 0x105 and overwrite 0x106, so
    // the two ranges become one of 0xA bytes; the values read back without the 0x100 mark.
    MEMAREA_WriteBytes(*image, 0x103, bytes);
    EXPECT_EQ(layoutOf(*image), (Layout{{0x100, 0xA}}));
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0x103), 1);
    EXPECT_EQ(MEMAREA_ReadByte(*image, 0x106), 4);
}

TEST(MemArea, MergeAddsAllOrNothing)
{
    auto dest = MEMAREA_Create();
    addPattern(*dest, 0x100, 0x100);
    auto overlapping = MEMAREA_Create();
    addPattern(*overlapping, 0x300, 0x10);
    addPattern(*overlapping, 0x1F0, 0x20);
    // The range at 0x300 would not overlap, yet the overlap at 0x1F0 to 0x20F makes the merge
    // return 1 and add neither range; merging an image into itself returns 1 too.
    EXPECT_EQ(MEMAREA_Merge(*dest, *overlapping), 1);
    EXPECT_EQ(layoutOf(*dest), (Layout{{0x100, 0x100}}));
    EXPECT_EQ(MEMAREA_Merge(*dest, *dest), 1);

    auto src = MEMAREA_Create();
    addPattern(*src, 0x200, 0x10);
    MEMAREA_AddReserved(*src, 0x400, 0x10);
    EXPECT_EQ(MEMAREA_Merge(*dest, *src), 0);
    // 0x200 touches the end of 0x100 to 0x1FF, so the two join into size 0x110; in dest the
    // reserved range from src reads as 0xFF, not the -1 of a reserved byte.
    EXPECT_EQ(layoutOf(*dest), (Layout{{0x100, 0x110}, {0x400, 0x10}}));
    EXPECT_EQ(MEMAREA_ReadByte(*dest, 0x405), 0xFF);
}

struct NonBlankCase {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t minRun;
    bool result;
    Layout expected;
};

class MemAreaNonBlank : public testing::TestWithParam<NonBlankCase> {};

// AddNonBlank adds the data at 0x1000 and leaves out runs of 0xFF at least minRun long, as
// LongRunCut shows with a run of 2 for a minimum of 2; a shorter run stays, as in ShortRunKept.
TEST_P(MemAreaNonBlank, LeavesOutLongBlankRuns)
{
    auto image = MEMAREA_Create();
    EXPECT_EQ(MEMAREA_AddNonBlank(*image, 0x1000, GetParam().data, GetParam().minRun), GetParam().result);
    EXPECT_EQ(layoutOf(*image), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemAreaNonBlank,
    testing::Values(NonBlankCase{"NoBlank", {1, 2, 3}, 2, true, {{0x1000, 3}}},
                    NonBlankCase{"LeadingBlankSkipped", {0xFF, 0xFF, 1}, 4, true, {{0x1002, 1}}},
                    NonBlankCase{"ShortRunKept", {1, 0xFF, 2}, 2, true, {{0x1000, 3}}},
                    NonBlankCase{"LongRunCut", {1, 0xFF, 0xFF, 2}, 2, true, {{0x1000, 1}, {0x1003, 1}}},
                    NonBlankCase{"EndsInRunExactly", {1, 0xFF, 0xFF}, 2, true, {{0x1000, 1}}},
                    NonBlankCase{"EndsInSkippedBlank", {1, 0xFF, 0xFF, 0xFF}, 2, false, {{0x1000, 1}}},
                    NonBlankCase{"AllBlank", {0xFF, 0xFF, 0xFF}, 8, false, {}}),
    CaseName());

TEST(MemArea, ContainsClipAndFindUncovered)
{
    auto image = MEMAREA_Create();
    addPattern(*image, 0x100, 0x100);
    addPattern(*image, 0x300, 0x100);
    EXPECT_TRUE(MEMAREA_Contains(*image, 0x100, 0x100));
    // 0x1F0 to 0x20F runs past the end of the first range, so Contains is false although the start
    // lies inside it.
    EXPECT_FALSE(MEMAREA_Contains(*image, 0x1F0, 0x20));
    EXPECT_FALSE(MEMAREA_Contains(*image, 0x200, 1));

    uint32_t start = 0x180;
    uint32_t size = 0x300;
    MEMAREA_ClipToData(*image, start, size);
    EXPECT_EQ(start, 0x180u);
    // The clipped size is 0x200 - 0x180 = 0x80: clipping stops at the end of the range holding the
    // start and does not reach the range at 0x300.
    EXPECT_EQ(size, 0x80u);
    start = 0x200;
    size = 0x100;
    MEMAREA_ClipToData(*image, start, size);
    // A start in the gap at 0x200 gives size 0.
    EXPECT_EQ(size, 0u);

    auto sectors = MEMAREA_Create();
    // Two touching reserved ranges serve as a sector map and join into one range from 0x1000 to
    // 0x13FF.
    MEMAREA_AddReserved(*sectors, 0x1000, 0x200);
    MEMAREA_AddReserved(*sectors, 0x1200, 0x200);
    EXPECT_EQ(MEMAREA_FindUncovered(*image, 0x1000, *sectors), -1);  // sector maps join into one range
    EXPECT_EQ(MEMAREA_FindUncovered(*image, 0x1100, *sectors), 1);
    EXPECT_EQ(MEMAREA_FindUncovered(*image, 0, *sectors), 0);
    EXPECT_EQ(MEMAREA_FindUncovered(*image, 0xFFFFFF80, *sectors), 0);  // wraps past the top
}

TEST(MemAreaAccess, ReadsWritesAndReportsEdits)
{
    const MemAccessTable& t = MEMAREA_AccessTable();
    EXPECT_TRUE(MEMAREA_IsAccessTable(&t));
    auto owned = MEMAREA_Create();
    const std::array<uint8_t, 4> bytes{0x78, 0x56, 0x34, 0x12};
    MEMAREA_AddData(*owned, 0x200, bytes);
    MEMAREA_SetChangeCount(*owned, 0);
    void* ctx = owned.get();

    uint32_t v32 = 0;
    // read32 assembles the stored bytes 78 56 34 12 least significant first into 0x12345678; a
    // 16-bit read at 0x203 also needs 0x204, which holds nothing, so it returns -1.
    EXPECT_EQ(t.read32(ctx, 0x200, &v32), 0);
    EXPECT_EQ(v32, 0x12345678u);
    uint16_t v16 = 0;
    EXPECT_EQ(t.read16(ctx, 0x203, &v16), -1);
    uint8_t status[2] = {9, 9};
    // With the change count at 0 and no edits, both status bytes read 0.
    t.status(ctx, status);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);

    t.write16(ctx, 0x202, 0xBEEF);
    // write16 at 0x202 puts 0xEF at 0x202 and 0xBE at 0x203 as pending edits; read32 now returns 1
    // with those bytes in place, while read8 of the unedited 0x200 still returns 0.
    EXPECT_EQ(t.read32(ctx, 0x200, &v32), 1);
    EXPECT_EQ(v32, 0xBEEF5678u);
    uint8_t v8 = 0;
    EXPECT_EQ(t.read8(ctx, 0x200, &v8), 0);
    t.status(ctx, status);
    // After the write the second status byte reads 1.
    EXPECT_EQ(status[1], 1);

    t.undoLast(ctx);  // drops the 0xBE written at 0x203
    EXPECT_EQ(t.read8(ctx, 0x203, &v8), 0);
    EXPECT_EQ(v8, 0x12);
    t.revertByte(ctx, 0x202);
    EXPECT_EQ(t.read8(ctx, 0x202, &v8), 0);
    EXPECT_EQ(v8, 0x34);

    // Every call of MEMAREA_AccessTable yields the same read16 function, and the table leaves halt
    // and blockRead8 empty.
    EXPECT_EQ(t.read16, MEMAREA_AccessTable().read16);
    EXPECT_EQ(t.halt, nullptr);
    EXPECT_EQ(t.blockRead8, nullptr);
    // owned.release() hands over the raw pointer and leaves owned empty, so only the table's
    // release disposes of the image.
    t.release(owned.release());  // the view owns the image it shows
}

}  // namespace
