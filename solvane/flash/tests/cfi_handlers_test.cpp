// The CFI host handlers on the fake probe: the bus cycles they send and the
// texts they report for what the chips answer.
#include "FlashTest.h"

#include "flash/AlgoHandlers.h"
#include "flash/Dispatch.h"

namespace {

constexpr uint32_t kBase = 0x10000000;

class CfiHandlersTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        t.base = kBase;
        t.useRAM = false;  // the host handlers carry every operation
        // There are two 0x20000-byte sectors, so sector 1 starts at 0x10020000, the address the
        // erase error text names.
        t.sectors = {{kBase, 0x20000}, {kBase + 0x20000, 0x20000}};
        arm.memory.addFlash(kBase, 0x40000);  // keeps what the test loads
    }
};

TEST_F(CfiHandlersTest, AmdX16IdentifyReadsOffsetsZeroAndTwo)
{
    t.configCode = 111600;
    // The loaded bytes read as little-endian halfwords 0x0001 at offset 0 and 0x2249 at offset 2,
    // which combine into the id 0x00012249.
    arm.memory.load(kBase, {0x01, 0x00, 0x49, 0x22});
    uint32_t id = 0;
    ASSERT_EQ(FLASH_Identify(t, 0, id), 0);
    EXPECT_EQ(id, 0x00012249u);
    // The sequence is reset, the two unlock cycles, the 0x90 identify command, and reset again.
    // Each data byte is repeated in both halves of the 16-bit write.
    EXPECT_EQ(arm.calls("WriteU16"), (std::vector<ProbeCall>{{"WriteU16", {kBase, 0xF0F0}},
                                                             {"WriteU16", {kBase + 0xAAAA, 0xAAAA}},
                                                             {"WriteU16", {kBase + 0x5554, 0x5555}},
                                                             {"WriteU16", {kBase + 0xAAAA, 0x9090}},
                                                             {"WriteU16", {kBase, 0xF0F0}}}));
}

TEST_F(CfiHandlersTest, TwoIntelChipsIdentifyOneChipByItsHalf)
{
    t.configCode = 221600;
    arm.memory.loadU32(kBase, 0x00890089);
    arm.memory.loadU32(kBase + 4, 0x88C50018);
    uint32_t id = 0;
    // Chip 1 is the upper halfword of each 32-bit word. Its halves 0x0089 and 0x88C5 make
    // 0x008988C5, and only its half of the command carries 0x90.
    ASSERT_EQ(FLASH_Identify(t, 1, id), 0);
    EXPECT_EQ(id, 0x008988C5u);
    EXPECT_TRUE(arm.called("WriteU32", {kBase + 0x15554, 0x9090FFFF}));
    ASSERT_EQ(FLASH_Identify(t, 0, id), 0);
    EXPECT_EQ(id, 0x00890018u);
    EXPECT_TRUE(arm.called("WriteU32", {kBase + 0x15554, 0xFFFF9090}));
}

TEST_F(CfiHandlersTest, IntelEraseReportsTheStatusParts)
{
    t.configCode = 211600;
    arm.memory.load(kBase + 0x20000, {0xA2, 0x00});
    // The erase sends 0x20 and 0xD0, then 0xFF to return to read mode, and the status byte 0xA2
    // makes it fail with -1.
    ASSERT_EQ(FLASH_EraseSector(t, 1), -1);
    EXPECT_EQ(report.errors,
              std::vector<std::string>{"Could not erase Sector @ 0x10020000  - Block Lock-Bit Detected"});
    EXPECT_EQ(arm.calls("WriteU16"), (std::vector<ProbeCall>{{"WriteU16", {kBase + 0x20000, 0x0020}},
                                                             {"WriteU16", {kBase + 0x20000, 0x00D0}},
                                                             {"WriteU16", {kBase + 0x20000, 0x00FF}}}));

    // A chip that never gets ready runs into the erase time-out.
    report.errors.clear();
    t.timeouts.erase = 20;
    // A status of 0x00 never reads as ready, so the 20-unit erase time-out ends the wait.
    arm.memory.load(kBase, {0x00, 0x00});
    ASSERT_EQ(FLASH_EraseSector(t, 0), -1);
    EXPECT_EQ(report.errors, std::vector<std::string>{"Timeout while erasing sector 0 @ address 0x10000000"});
}

TEST_F(CfiHandlersTest, AmdX8ProgramReportsWhatTheChipHolds)
{
    t.configCode = 110800;
    arm.memory.load(kBase + 0x100, {0x12});
    const FlashHandlers& amd = *FLASH_GetHandlers(1);
    // The handler returns 0 even when the read-back does not match. The failure is only in
    // report.errors.
    ASSERT_EQ(amd.ProgramWord(t, kBase + 0x100, 0xFFFFFF34), 0);
    EXPECT_EQ(report.errors,
              std::vector<std::string>{"Programming failed @ addr 0x10000100 (Found: 0x12, Expected: 0x34)"});
    EXPECT_TRUE(arm.called("WriteU8", {kBase + 0xAAAA, 0xA0}));
    EXPECT_TRUE(arm.called("WriteU8", {kBase + 0x100, 0x34}));
    // After the error the remaining bytes are left alone.
    EXPECT_FALSE(arm.called("WriteU8", {kBase + 0x101}));
}

TEST_F(CfiHandlersTest, HandlersRefuseConfigurationsTheyDoNotServe)
{
    uint32_t id = 0;
    const FlashHandlers& amd = *FLASH_GetHandlers(1);
    const FlashHandlers& intel = *FLASH_GetHandlers(2);
    for (uint32_t code : {110801u, 111610u, 111620u, 10111600u}) {
        t.configCode = code;
        EXPECT_NE(amd.EraseSector(t, kBase, 0, 100), 0) << code;
        EXPECT_NE(amd.ProgramWord(t, kBase, 0), 0) << code;
    }
    for (uint32_t code : {211601u, 221601u, 1011601u}) {
        t.configCode = code;
        EXPECT_NE(intel.EraseSector(t, kBase, 0, 100), 0) << code;
        EXPECT_NE(intel.SoftLock(t, kBase, 0), 0) << code;
    }
    t.configCode = 1011601;
    EXPECT_NE(intel.Identify(t, 0, id), 0);
    t.configCode = 111611;  // identified, though not erased, by the host
    EXPECT_EQ(amd.Identify(t, 0, id), 0);
    // None of the refusals above added an error.
    EXPECT_TRUE(report.errors.empty());
}

}  // namespace
