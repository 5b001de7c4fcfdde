// The access table over live target memory, on the fake probe: what reads,
// block reads and writes reach, failed items, the range's top, the wait
// cursor and which core it resumes.
#include "ostrel/TargetMemory.h"
#include "probe/testing/FakeProbe.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRam = 0x20000000;

class OstrelTargetMemoryTest : public ::testing::Test {
protected:
    OstrelTargetMemoryTest()
    {
        probe.memory.addRam(kRam, 0x100);
        probe.memory.load(kRam, {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB});
        probe.open = true;
    }

    FakeProbe probe;
    ScriptedHost host;
    TargetMemory memory{probe.api()};
    const MemAccessTable& table = TargetMemory::table();
    void* ctx = memory.context();
};

TEST_F(OstrelTargetMemoryTest, SingleReadsGiveTheTargetsItemsAndFailNegative)
{
    uint8_t byte = 0;
    uint16_t half = 0;
    uint32_t word = 0;
    EXPECT_EQ(table.read8(ctx, kRam + 4, &byte), 0);
    EXPECT_EQ(byte, 0xAA);
    EXPECT_EQ(table.read16(ctx, kRam + 4, &half), 0);
    EXPECT_EQ(half, 0xBBAA);
    EXPECT_EQ(table.read32(ctx, kRam, &word), 0);
    EXPECT_EQ(word, 0x12345678u);
    // Unreadable memory is unreadable, never a highlighted value.
    EXPECT_LT(table.read32(ctx, 0x30000000, &word), 0);
    EXPECT_LT(table.read8(ctx, 0x30000000, &byte), 0);
    // Items that would pass the top of the address space are not read at all.
    probe.clearCalls();
    EXPECT_EQ(table.read32(ctx, 0xFFFFFFFD, &word), -1);
    EXPECT_EQ(table.read16(ctx, 0xFFFFFFFF, &half), -1);
    EXPECT_TRUE(probe.calls().empty());
    EXPECT_EQ(table.lowestAddress(ctx), 0u);
    EXPECT_EQ(table.highestAddress(ctx), 0xFFFFFFFFu);
}

TEST_F(OstrelTargetMemoryTest, BlockReadsMarkEachUnreadableItem)
{
    uint32_t words[4] = {};
    int8_t status[4] = {5, 5, 5, 5};
    table.blockRead32(ctx, kRam + 0xF8, 4, words, status);  // the last two lie beyond the RAM
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    EXPECT_EQ(status[2], -1);
    EXPECT_EQ(status[3], -1);
    uint8_t bytes[2] = {};
    int8_t byteStatus[2] = {};
    table.blockRead8(ctx, kRam + 4, 2, bytes, byteStatus);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[1], 0xBB);
    EXPECT_EQ(byteStatus[0], 0);
    EXPECT_EQ(byteStatus[1], 0);
    EXPECT_EQ(probe.calls("ReadMemU32").size(), 1u);  // one request for the whole block
}

TEST_F(OstrelTargetMemoryTest, WritesReachTheTargetAtOnceInsideTheRange)
{
    table.write8(ctx, kRam + 8, 0x35);
    table.write16(ctx, kRam + 10, 0x1234);
    table.write32(ctx, kRam + 12, 0xCAFEF00D);
    EXPECT_EQ(probe.memory.item(kRam + 8, 1), 0x35u);
    EXPECT_EQ(probe.memory.item(kRam + 10, 2), 0x1234u);
    EXPECT_EQ(probe.memory.item(kRam + 12, 4), 0xCAFEF00Du);
    probe.clearCalls();
    table.write32(ctx, 0xFFFFFFFE, 1);
    EXPECT_TRUE(probe.calls().empty());
}

TEST_F(OstrelTargetMemoryTest, EachReadShowsTheWaitCursorUntilItEnds)
{
    uint32_t word = 0;
    uint32_t words[2] = {};
    int8_t status[2] = {};
    table.read32(ctx, kRam, &word);
    EXPECT_EQ(host.waitCursorChanges(), 2);
    table.blockRead32(ctx, kRam, 2, words, status);
    EXPECT_EQ(host.waitCursorChanges(), 4);
    EXPECT_FALSE(host.waitCursor());
}

TEST_F(OstrelTargetMemoryTest, OnlyACoreHaltedHereIsResumed)
{
    probe.haltAfterPolls = -1;  // runs until halted
    probe.running = true;
    EXPECT_FALSE(table.isHalted(ctx));
    table.halt(ctx);
    EXPECT_TRUE(table.isHalted(ctx));
    table.go(ctx);
    EXPECT_TRUE(probe.running);
    EXPECT_EQ(probe.calls("Go").size(), 1u);

    // A core halted by someone else stays halted, also when the view closes.
    probe.running = false;
    table.go(ctx);
    table.release(ctx);
    EXPECT_EQ(probe.calls("Go").size(), 1u);

    // A core that would not halt is not started again.
    probe.running = true;
    probe.script.Halt.returns(-1);
    table.halt(ctx);
    table.release(ctx);
    EXPECT_EQ(probe.calls("Go").size(), 1u);
}

TEST_F(OstrelTargetMemoryTest, StatusAndConnectionComeFromTheProbe)
{
    uint8_t status[2] = {0, 1};
    table.status(ctx, status);
    EXPECT_EQ(status[0], 1);  // Refresh button shown
    EXPECT_EQ(status[1], 0);  // never modified
    EXPECT_TRUE(table.isConnected(ctx));
    probe.open = false;
    EXPECT_FALSE(table.isConnected(ctx));
}

}  // namespace
