// Breakpoint resources: the hardware units, the addresses they reach and the
// connection that owns them.

#include "SimTest.h"

#include "cm.h"

namespace ventrix::testing {
namespace {

constexpr uint32_t kThumbHw = VENTRIXARM_BP_MODE_THUMB | VENTRIXARM_BP_IMP_HW;

bool runsToEnd(uint32_t done, int pcReg)
{
    VENTRIXARM_GoEx(1000, VENTRIXARM_GO_FLAG_OVERSTEP_BP);  // the routine needs about 300
    for (int i = 0; i < 5000 && VENTRIXARM_IsHalted() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return VENTRIXARM_ReadReg(pcReg) == done;
}

class CortexMBreakpoints : public SimTest {
protected:
    void SetUp() override
    {
        openBoard("Default.json");  // Cortex-M3: six comparators
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
        load(0, k_cm, sizeof k_cm);
        ASSERT_EQ(VENTRIXARM_WriteReg(13, 0x20001000), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(1, 0x20008000), 0);
    }
    // Sets breakpoints until none is left; returns how many were set.
    static int fillComparators()
    {
        int n = 0;
        while (n < 10 && VENTRIXARM_SetBPEx(0x1000 + 2 * static_cast<uint32_t>(n), kThumbHw) > 0)
            ++n;
        return n;
    }
    static constexpr uint32_t kLoop = 0x42, kDone = 0x50;  // the counting routine at 0x40
};

// A unit programmed with SetBP is one of the comparators, and belongs to the
// connection that set it: ClrBPEx(-1) and Close release it.
TEST_F(CortexMBreakpoints, SetBPTakesAComparatorUntilItsConnectionLetsGo)
{
    EXPECT_EQ(fillComparators(), 6);
    EXPECT_EQ(VENTRIXARM_SetBP(0, kLoop), -1);
    ASSERT_EQ(VENTRIXARM_ClrBPEx(-1), 0);
    ASSERT_EQ(VENTRIXARM_SetBP(0, kLoop), 0);
    EXPECT_EQ(fillComparators(), 5);
    ASSERT_EQ(VENTRIXARM_ClrBPEx(-1), 0);
    EXPECT_EQ(fillComparators(), 6);
    ASSERT_EQ(VENTRIXARM_ClrBPEx(-1), 0);

    ASSERT_EQ(VENTRIXARM_SetBP(1, kLoop), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(15, 0x40), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(15), kLoop);
    ASSERT_EQ(VENTRIXARM_ClrBPEx(-1), 0);
    EXPECT_TRUE(runsToEnd(kDone, 15));

    ASSERT_EQ(VENTRIXARM_SetBP(1, kLoop), 0);
    VENTRIXARM_Close();
    reopen();
    EXPECT_EQ(fillComparators(), 6);
    ASSERT_EQ(VENTRIXARM_ClrBPEx(-1), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(15, 0x40), 0);
    EXPECT_TRUE(runsToEnd(kDone, 15));
}

// The comparators reach the Code region only; in SRAM a breakpoint is a
// software one, where software breakpoints are allowed.
TEST(CortexMBreakpointReach, HardwareBreakpointsCompareTheCodeRegionOnly)
{
    for (const char* board : {"Default.json", "CortexM0.json"}) {
        SCOPED_TRACE(board);
        PrivateSimulator sim(board);
        ASSERT_EQ(VENTRIXARM_Open(), nullptr);
        const uint32_t sram = 0x20000100;
        EXPECT_EQ(VENTRIXARM_SetBPEx(sram, kThumbHw), 0);
        EXPECT_EQ(VENTRIXARM_SetBP(0, sram), -1);
        EXPECT_GT(VENTRIXARM_SetBPEx(0x1FFFFFFE, kThumbHw), 0);  // the top of the Code region
        VENTRIXARM_EnableSoftBPs(0);
        EXPECT_EQ(VENTRIXARM_SetBPEx(sram, VENTRIXARM_BP_MODE_THUMB), 0);
        VENTRIXARM_EnableSoftBPs(1);
        ASSERT_GT(VENTRIXARM_SetBPEx(sram, VENTRIXARM_BP_MODE_THUMB), 0);
        const uint16_t loop[] = {0x3001, 0xE7FD};  // adds r0, #1; b back to it
        ASSERT_EQ(VENTRIXARM_WriteMem(sram, sizeof loop, loop), static_cast<int>(sizeof loop));
        ASSERT_EQ(VENTRIXARM_WriteReg(0, 0), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(15, sram), 0);
        VENTRIXARM_Go();
        for (int i = 0; i < 5000 && VENTRIXARM_IsHalted() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(VENTRIXARM_ReadReg(15), sram);
        EXPECT_EQ(VENTRIXARM_ReadReg(0), 1u);
        VENTRIXARM_Close();
    }
}

class IceBreakpoints : public SimTest {
protected:
    void SetUp() override { openBoard("ARM926.json"); }
    static bool unitEnabled(int unit) { return (VENTRIXARM_ReadICEReg(12 + 8 * unit) & 0x100) != 0; }
};

// SetBP programs an EmbeddedICE unit, which then counts as one of the two
// hardware breakpoints; ClrBPEx(-1) and Close switch it off again. A unit
// the client has since programmed itself is the client's.
TEST_F(IceBreakpoints, SetBPProgramsAUnitThatItsConnectionSwitchesOff)
{
    ASSERT_EQ(VENTRIXARM_SetBP(0, 0x300010), 0);
    EXPECT_TRUE(unitEnabled(0));
    EXPECT_GT(VENTRIXARM_SetBPEx(0x300020, VENTRIXARM_BP_MODE_ARM | VENTRIXARM_BP_IMP_HW), 0);
    EXPECT_EQ(VENTRIXARM_SetBPEx(0x300024, VENTRIXARM_BP_MODE_ARM | VENTRIXARM_BP_IMP_HW), 0);
    ASSERT_EQ(VENTRIXARM_ClrBPEx(-1), 0);
    EXPECT_FALSE(unitEnabled(0));

    ASSERT_EQ(VENTRIXARM_SetBP(1, 0x300010), 0);
    VENTRIXARM_Close();
    reopen();
    EXPECT_FALSE(unitEnabled(1));

    ASSERT_EQ(VENTRIXARM_SetBP(0, 0x300010), 0);
    ASSERT_EQ(VENTRIXARM_WriteICEReg(8, 0x300040, 1), 0);
    VENTRIXARM_Close();
    reopen();
    EXPECT_TRUE(unitEnabled(0));
    EXPECT_EQ(VENTRIXARM_ReadICEReg(8), 0x300040u);
}

}  // namespace
}  // namespace ventrix::testing
