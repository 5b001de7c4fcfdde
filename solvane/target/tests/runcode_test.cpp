/*
 * Tests how the target layer runs a loaded routine on the core and judges where the core stopped,
 * using the fake probe `arm` from the TargetTest fixture. Each test scripts the stop state with
 * CoreStopsWith and haltAfterPolls. It then calls TARGET_RunCode, mostly through RunRoutine, or
 * DisableMMU. Last, it compares the recorded probe calls and the collected error texts. The cases
 * cover ARM, Cortex-M and ColdFire codes, time-out, cancel, an unknown core code and the register
 * dump that failures append. Error texts and call logs pile up across runs within a test, which is
 * why some tests clear them between runs.
 */
#include "RegisterDump.h"
#include "TargetTest.h"

#include "project/InitSequence.h"

namespace {

// Load address used by most runs. The register values expected below are derived from it.
constexpr uint32_t kBase = 0x40000000;
constexpr uint32_t kArmCode = 413200;            // ARM7/ARM9, algorithm 4: no image-range flag
constexpr uint32_t kArmImageRangeCode = 111600;  // algorithm 1: image-range flag
constexpr uint32_t kCortexCode = 10511600;       // Cortex-M, algorithm 5
constexpr uint32_t kColdFireCode = 21913201;

using RunCodeTest = TargetTest;

// Uses a fixed start offset of 0x20 and a size of 0x400. The last argument is the activity word
// that error texts quote, as in "after programming". The expected register writes follow from
// these: the entry is base + 0x20 = 0x40000020, and the other address is base + 0x400 - 0x20 =
// 0x400003E0.
int RunRoutine(uint32_t code, uint32_t base = kBase, uint32_t timeout = 1000)
{
    return TARGET_RunCode(code, base, 0x20, 0x400, timeout, "programming");
}

TEST_F(RunCodeTest, ArmRoutineSetsUpTheCoreAndEndsAtBase)
{
    CoreStopsWith({{VENTRIXARM_ARM_REG_PC, kBase}, {VENTRIXARM_ARM_REG_CPSR, 0xFF}});
    // The fake reports the core halted only on the third poll, so the run has to keep polling
    // rather than check once.
    arm.haltAfterPolls = 3;
    ASSERT_EQ(RunRoutine(kArmCode), 0);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(arm.calls("WriteReg"),
              (std::vector<ProbeCall>{
                  {"WriteReg", {8, 0xFF}}, {"WriteReg", {15, 0x400003E0}}, {"WriteReg", {9, 0x40000020}}}));
    // Compare with the image-range run below. Without the flag, register 17 gets 0x1 instead of
    // 0x7FF and register 9 gets 0x1F instead of 0xFFFFFFFF. The sequence also differs in order and
    // in the extra writes to 20 and 12.
    EXPECT_EQ(arm.calls("WriteICEReg"), (std::vector<ProbeCall>{{"WriteICEReg", {19, 0xFFFFFFFF, 1}},
                                                                {"WriteICEReg", {17, 0x1, 1}},
                                                                {"WriteICEReg", {16, 0x40000000, 1}},
                                                                {"WriteICEReg", {20, 0x100, 1}},
                                                                {"WriteICEReg", {21, 0xF7, 1}},
                                                                {"WriteICEReg", {11, 0xFFFFFFFF, 1}},
                                                                {"WriteICEReg", {9, 0x1F, 1}},
                                                                {"WriteICEReg", {8, 0x0, 1}},
                                                                {"WriteICEReg", {12, 0x100, 1}},
                                                                {"WriteICEReg", {13, 0xF7, 1}},
                                                                {"WriteICEReg", {12, 0x0, 1}},
                                                                {"WriteICEReg", {20, 0x0, 1}}}));
    EXPECT_TRUE(arm.called("GoIntDis"));
}

TEST_F(RunCodeTest, ArmWatchpointsForTheImageRangeAndForALowBase)
{
    CoreStopsWith({{VENTRIXARM_ARM_REG_PC, kBase}, {VENTRIXARM_ARM_REG_CPSR, 0xFF}});
    ASSERT_EQ(RunRoutine(kArmImageRangeCode), 0);
    auto ice = arm.calls("WriteICEReg");
    // The last two writes of the run are left out of the comparison.
    EXPECT_EQ(std::vector<ProbeCall>(ice.begin(), ice.end() - 2),
              (std::vector<ProbeCall>{{"WriteICEReg", {19, 0xFFFFFFFF, 1}},
                                      {"WriteICEReg", {17, 0x7FF, 1}},
                                      {"WriteICEReg", {16, 0x40000000, 1}},
                                      {"WriteICEReg", {21, 0xF7, 1}},
                                      {"WriteICEReg", {20, 0x0, 1}},
                                      {"WriteICEReg", {11, 0xFFFFFFFF, 1}},
                                      {"WriteICEReg", {9, 0xFFFFFFFF, 1}},
                                      {"WriteICEReg", {13, 0x77, 1}},
                                      {"WriteICEReg", {12, 0x100, 1}}}));

    // Base 0 with the flag, and any base below 32 without it: the vector unit is switched off.
    for (uint32_t base : {0u, 16u}) {
        // Recorded calls build up across runs, so they are cleared before each base is checked on
        // its own.
        arm.clearCalls();
        CoreStopsWith({{VENTRIXARM_ARM_REG_PC, base}, {VENTRIXARM_ARM_REG_CPSR, 0xFF}});
        ASSERT_EQ(RunRoutine(base == 0 ? kArmImageRangeCode : kArmCode, base), 0);
        ice = arm.calls("WriteICEReg");
        // With the vector unit off, the run makes eight ICE writes. Entry 1 gets the narrow 0x1
        // value and entry 5 zeroes register 12.
        ASSERT_EQ(ice.size(), 8u);
        EXPECT_EQ(ice[1], (ProbeCall{"WriteICEReg", {17, 0x1, 1}}));
        EXPECT_EQ(ice[5], (ProbeCall{"WriteICEReg", {12, 0x0, 1}}));
    }
}

TEST_F(RunCodeTest, ArmStopPlaces)
{
    struct Case {
        uint32_t pc;
        uint32_t cpsr;
        uint32_t lrAbort;
        const char* error;  // nullptr: success
    };
    // A PC at base or at base - 2 counts as a normal end. A stop at the prefetch-abort vector
    // (0x0C or the high 0xFFFF000C) in abort-mode CPSR 0xD7 is also accepted, but only when the
    // abort link register is base + 2. With base + 6 it is an unexpected PC. The data-abort vector
    // 0x10 gives its own message whatever the link register holds. A CPSR of 0x3F at base fails on
    // the CPSR check.
    const Case cases[] = {
        {kBase, 0xFF, 0, nullptr},
        {kBase - 2, 0xFF, 0, nullptr},
        {0x0C, 0xD7, kBase + 2, nullptr},
        {0xFFFF000C, 0xD7, kBase + 2, nullptr},
        {0x0C, 0xD7, kBase + 6,
         "PC of target system has unexpected value after programming. (PC = 0x0000000C, CPSR = 0x000000D7, LR = "
         "0x40000006)!"},
        {0x10, 0xD7, kBase + 8, "Data abort occurred while programming.\n"},
        {0xFFFF0010, 0xD7, 0, "Data abort occurred while programming.\n"},
        {kBase, 0x3F, 0,
         "CPSR of target system has unexpected value after programming. (PC = 0x40000000, CPSR = 0x0000003F, LR = "
         "0x00000000)!"},
        {0x40000100, 0xFF, 0,
         "PC of target system has unexpected value after programming. (PC = 0x40000100, CPSR = 0x000000FF, LR = "
         "0x00000000)!"},
    };
    for (const Case& c : cases) {
        // Tags any failure with the case's PC and CPSR in hex, because the loop runs all cases in
        // one test.
        SCOPED_TRACE(testing::Message() << std::hex << c.pc << " " << c.cpsr);
        errors().clear();
        // Registers are reset so a link register set by an earlier case cannot leak into the next
        // one.
        arm.regs = {};
        CoreStopsWith({{VENTRIXARM_ARM_REG_PC, c.pc},
                       {VENTRIXARM_ARM_REG_CPSR, c.cpsr},
                       {VENTRIXARM_ARM_REG_R14_ABT, c.lrAbort}});
        EXPECT_EQ(RunRoutine(kArmCode), c.error ? -1 : 0);
        if (!c.error) {
            EXPECT_TRUE(errors().empty());
            continue;
        }
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_TRUE(errors()[0].starts_with(c.error)) << errors()[0];
        // Every failure text is followed by the register dump, whose ruler holds " Registers ".
        EXPECT_NE(errors()[0].find(" Registers "), std::string::npos);
    }
}

TEST_F(RunCodeTest, ArmDumpShowsEveryBankedRegister)
{
    // Each register holds 0x1000 plus its index, so the expected text shows which index feeds each
    // slot. For example, PC prints 00001009 (index 9), and the FIQ SPSR prints 00001011 (index
    // 0x11).
    for (int reg = 0; reg < VENTRIXARM_ARM_NUM_REGS; ++reg) {
        arm.regs[reg] = 0x1000u + static_cast<uint32_t>(reg);
    }
    arm.regs[VENTRIXARM_ARM_REG_CPSR] = 0xD7;
    // The top ruler is 70 + 11 + 85 = 166 characters long, while the closing line is 172 dashes.
    const std::string ruler = std::string(70, '-') + " Registers " + std::string(85, '-');
    EXPECT_EQ(ArmRegisterDump(arm.api()),
              "\n" + ruler
                  + "\n"
                    "    \tPC      = 00001009\n"
                    "    \tCPSR = 000000D7 (ABORT mode, ARM, FIQ dis., IRQ dis.)\n"
                    "\n"
                    "Current:\tR0   = 00001000,\tR1   = 00001001,\tR2   = 00001002,\tR3   = 00001003\n"
                    "    \tR4   = 00001004,\tR5   = 00001005,\tR6   = 00001006,\tR7   = 00001007\n"
                    "USR:\tR8   = 0000100A,\tR9   = 0000100B,\tR10 = 0000100C,\tR11 = 0000100D,\tR12 = 0000100E\n"
                    "    \tR13 = 0000100F,\tR14 = 00001010\n"
                    "FIQ:\tR8   = 00001012,\tR9   = 00001013,\tR10 = 00001014,\tR11 = 00001015,\tR12 = 00001016\n"
                    "    \tR13 = 00001017,\tR14 = 00001018,\tSPSR = 00001011\n"
                    "SVC:\tR13 = 0000101A,\tR14 = 0000101B,\tSPSR = 00001019\n"
                    "ABT:\tR13 = 0000101D,\tR14 = 0000101E,\tSPSR = 0000101C\n"
                    "IRQ:\tR13 = 00001020,\tR14 = 00001021,\tSPSR = 0000101F\n"
                    "UND:\tR13 = 00001023,\tR14 = 00001024,\tSPSR = 00001022\n"
                  + std::string(172, '-') + "\n\n");
}

TEST_F(RunCodeTest, CortexMRoutine)
{
    // Cortex-M accepts a stop at base - 2. It writes three core registers and no ICE watchpoint
    // registers.
    CoreStopsWith({{VENTRIXARM_CM_REG_PC, kBase - 2}});
    ASSERT_EQ(RunRoutine(kCortexCode), 0);
    EXPECT_EQ(arm.calls("WriteReg"),
              (std::vector<ProbeCall>{
                  {"WriteReg", {16, 0x1000000}}, {"WriteReg", {13, 0x400003E0}}, {"WriteReg", {15, 0x40000020}}}));
    EXPECT_TRUE(arm.calls("WriteICEReg").empty());

    CoreStopsWith({{VENTRIXARM_CM_REG_PC, 0x40000044}, {0, 0xABCD}});
    EXPECT_EQ(RunRoutine(kCortexCode), -1);
    ASSERT_EQ(errors().size(), 1u);
    const std::string ruler = std::string(70, '-') + " Registers " + std::string(85, '-');
    // Unlike ARM, the Cortex-M message gives only the PC. The dump lists just PC and R0–R7, and R0
    // shows the 0xABCD scripted at register 0.
    EXPECT_EQ(errors()[0], "PC of target system has unexpected value after programming. (PC = 0x40000044)!\n" + ruler
                               + "\n"
                                 "    \tPC   = 40000044\n"
                                 "Current:\tR0   = 0000ABCD,\tR1   = 00000000,\tR2   = 00000000,\tR3   = 00000000\n"
                                 "    \tR4   = 00000000,\tR5   = 00000000,\tR6   = 00000000,\tR7   = 00000000\n"
                               + std::string(172, '-') + "\n\n");
}

TEST_F(RunCodeTest, ColdFireRoutine)
{
    // SR 0x2704 passes even though 0x2700 is what gets written, so the low bits are not required
    // to match.
    CoreStopsWith({{VENTRIXARM_CF_REG_PC_HALT, kBase}, {VENTRIXARM_CF_REG_SR, 0x2704}});
    ASSERT_EQ(RunRoutine(kColdFireCode), 0);
    EXPECT_EQ(arm.calls("WriteReg"),
              (std::vector<ProbeCall>{
                  {"WriteReg", {19, 0x2700}}, {"WriteReg", {18, 0x400003E0}}, {"WriteReg", {20, 0x40000020}}}));
    // One debug register is set to base and another to base + 0x7FF = 0x400007FF.
    EXPECT_EQ(arm.calls("WriteDebugReg"), (std::vector<ProbeCall>{{"WriteDebugReg", {6, 0xFC02}},
                                                                  {"WriteDebugReg", {13, 0x40000000}},
                                                                  {"WriteDebugReg", {12, 0x400007FF}},
                                                                  {"WriteDebugReg", {7, 0x40002010}}}));

    // A PC of base - 2 is accepted here. SR 0x2000 still fails, so the message blames SR and shows
    // PC = 0x3FFFFFFE.
    CoreStopsWith({{VENTRIXARM_CF_REG_PC_HALT, kBase - 2}, {VENTRIXARM_CF_REG_SR, 0x2000}});
    EXPECT_EQ(RunRoutine(kColdFireCode), -1);
    CoreStopsWith({{VENTRIXARM_CF_REG_PC_HALT, 0x40000010}, {VENTRIXARM_CF_REG_SR, 0x2700}});
    EXPECT_EQ(RunRoutine(kColdFireCode), -1);
    // Both failures stay in errors() because nothing clears them between the two runs.
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "SR of target system has unexpected value after programming. (PC = 0x3FFFFFFE, SR = 0x00002000)!",
                  "PC of target system has unexpected value after programming. (PC = 0x40000010, SR = 0x00002700)!",
              }));
}

TEST_F(RunCodeTest, TimeoutHaltsTheCoreAndReportsTheActivity)
{
    // -1 makes the fake never report a halt, so only the zero time-out can end the run. The core
    // is then halted explicitly.
    arm.haltAfterPolls = -1;
    EXPECT_EQ(TARGET_RunCode(kCortexCode, kBase, 0, 0x400, 0, "erasing sector"), -1);
    EXPECT_TRUE(arm.called("Halt"));
    EXPECT_EQ(errors(), std::vector<std::string>{"Timeout while erasing sector, core does not stop"});

    // A time-out of 0 is no failure when the core halts at the first look.
    errors().clear();
    arm.haltAfterPolls = 0;
    CoreStopsWith({{VENTRIXARM_CM_REG_PC, kBase}});
    EXPECT_EQ(TARGET_RunCode(kCortexCode, kBase, 0, 0x400, 0, "erasing sector"), 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(RunCodeTest, CancelHaltsTheCoreWithoutAMessage)
{
    arm.haltAfterPolls = -1;
    // The cancel hook fires once IsHalted has been polled more than five times. That is well
    // inside the 60000 time-out, so the cancel ends the run, and it leaves no error text.
    TARGET_SetCancelPoll([] { return FakeProbe::current().script.IsHalted.calls() > 5; });
    EXPECT_EQ(RunRoutine(kArmCode, kBase, 60000), -1);
    EXPECT_TRUE(arm.called("Halt"));
    EXPECT_TRUE(errors().empty());
}

TEST_F(RunCodeTest, UnknownCoreKindFailsAtOnce)
{
    // This code is outside the core kinds the layer knows. It returns -1 before any probe call and
    // without an error message.
    EXPECT_EQ(RunRoutine(31511600), -1);
    EXPECT_TRUE(arm.calls().empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(RunCodeTest, RegisterAccessGoesStraightToTheProbe)
{
    // The write goes through a ColdFire code and the read through an ARM code. Both reach the
    // probe with register 3 unchanged, as the recorded calls show.
    EXPECT_EQ(TARGET_WriteReg(kColdFireCode, 3, 0x1234), 0);
    EXPECT_EQ(TARGET_ReadReg(kArmCode, 3), 0x1234u);
    EXPECT_EQ(arm.calls(), (std::vector<ProbeCall>{{"WriteReg", {3, 0x1234}}, {"ReadReg", {3}}}));
}

class DisableMmuTest : public TargetTest {
protected:
    // Puts the work RAM at 0x00300000 with the chosen byte order. It scripts the core to stop at
    // RAM + 12 = 0x0030000C, which is where DisableMMU sets its breakpoint.
    void UseRam(bool use, bool bigEndian = false)
    {
        ProjectCPU cpu = PROJECT_GetCPU();
        cpu.UseRAM = use;
        cpu.RAMAddr = 0x00300000;
        cpu.EndianMode = bigEndian ? 1 : 0;
        PROJECT_SetCPU(cpu);
        CoreStopsWith({{VENTRIXARM_ARM_REG_PC, 0x0030000C}});
    }
};

TEST_F(DisableMmuTest, RunsTheCodeUpToItsBreakpoint)
{
    UseRam(true);
    EXPECT_EQ(DisableMMU(), nullptr);
    EXPECT_EQ(arm.memory.u8(0x00300000), 0x10u);  // 0xEE111F10, little endian
    EXPECT_EQ(arm.memory.u8(0x00300003), 0xEEu);
    EXPECT_EQ(arm.memory.u8(0x0030000F), 0xEAu);
    // A single plain breakpoint at RAM + 12, matching the scripted stop PC. The extended
    // breakpoint call is not used.
    EXPECT_EQ(arm.calls("SetBP"), (std::vector<ProbeCall>{{"SetBP", {0, 0x30000C}}}));
    EXPECT_FALSE(arm.called("SetBPEx"));
    // Register 9 gets the RAM start, 0x300000, so the routine starts at its first word.
    EXPECT_EQ(arm.calls("WriteReg"), (std::vector<ProbeCall>{{"WriteReg", {8, 0xD3}}, {"WriteReg", {9, 0x300000}}}));
    EXPECT_TRUE(arm.called("GoIntDis"));

    // Memory is cleared so the big-endian run's bytes are checked fresh. The same word then
    // appears with 0xEE first and 0x10 last.
    arm.memory.clear();
    UseRam(true, true);
    EXPECT_EQ(DisableMMU(), nullptr);
    EXPECT_EQ(arm.memory.u8(0x00300000), 0xEEu);
    EXPECT_EQ(arm.memory.u8(0x00300003), 0x10u);
}

TEST_F(DisableMmuTest, Failures)
{
    UseRam(true);
    arm.script.ReadMem.returns(-1);
    EXPECT_STREQ(DisableMMU(), "Failed to read memory @ address 0x00300000 when disabling MMU.");
    arm.script.ReadMem.reset();
    // A byte that stays 0 makes the read-back after writing the routine differ at RAM + 5.
    arm.memory.addFlash(0x00300005, 1, 0);  // a byte that keeps 0 whatever is written
    EXPECT_STREQ(DisableMMU(), "Memory verification failed @ address 0x00300005 when disabling MMU.");
    arm.memory.clear();
    // A stop at 0x10 instead of RAM + 12 is reported with the PC value.
    CoreStopsWith({{VENTRIXARM_ARM_REG_PC, 0x00000010}});
    EXPECT_STREQ(DisableMMU(), "PC of target system has unexpected value of 0x00000010 after disabling MMU.");
    arm.haltAfterPolls = -1;
    EXPECT_STREQ(DisableMMU(), "Timeout while disabling MMU, core does not stop");
}

TEST_F(DisableMmuTest, NothingHappensWithoutTargetRam)
{
    UseRam(false);
    EXPECT_EQ(DisableMMU(), nullptr);
    // With UseRAM off, DisableMMU returns success without a single probe call.
    EXPECT_TRUE(arm.calls().empty());
}

TEST_F(DisableMmuTest, InitSequenceActionRunsIt)
{
    UseRam(true);
    ProjectCPU cpu = PROJECT_GetCPU();
    cpu.NumInitSteps = 1;
    // A one-step init sequence whose action is looked up by its display name. INITSEQ_Run is given
    // DisableMMU as the routine for that action.
    cpu.aInitStep[0].Action = INITSEQ_FindAction("Disable MMU");
    PROJECT_SetCPU(cpu);
    // The operation is opened so that LOG_GetText has the messages to print if the run fails.
    LOG_BeginOp("test");
    EXPECT_EQ(INITSEQ_Run(TARGET_Api(), DisableMMU), 0) << LOG_GetText();
    LOG_EndOp("");
    EXPECT_EQ(arm.calls("SetBP").size(), 1u);
    EXPECT_FALSE(arm.called("SetBPEx"));
}

}  // namespace
