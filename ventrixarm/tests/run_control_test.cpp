// Cross-compiled programs on every core kind: breakpoints, steps,
// watchpoints, registers, EmbeddedICE units, vector catch, resets.

#include "SimTest.h"

#include "arm_be.h"
#include "arm_le.h"
#include "cf.h"
#include "cm.h"

namespace ventrix::testing {
namespace {

enum class Kind { Arm, CortexM, ColdFire };

struct Target {
    const char* board;
    Kind kind;
    const unsigned char* image;
    size_t size;
    uint32_t load;    // where the image goes
    uint32_t entry;   // counting routine
    uint32_t done;    // where it ends
    uint32_t result;  // RAM word the routine writes
    int family;
    uint32_t inc;      // routine that adds one to the word at the result pointer: load, add, store
    uint32_t incNext;  // the instruction after its store
    uint32_t incDone;  // where it ends
};

const Target kTargets[] = {
    {"ARM7TDMI.json", Kind::Arm, k_arm_le, sizeof k_arm_le, 0x200000, 0x200000, 0x200020, 0x208000, 7, 0x2000F0,
     0x2000FC, 0x200100},
    {"ARM926.json", Kind::Arm, k_arm_le, sizeof k_arm_le, 0x300000, 0x300000, 0x300020, 0x308000, 9, 0x3000F0, 0x3000FC,
     0x300100},
    {"ARM926BE.json", Kind::Arm, k_arm_be, sizeof k_arm_be, 0x300000, 0x300000, 0x300020, 0x308000, 9, 0x3000F0,
     0x3000FC, 0x300100},
    {"ARM1136.json", Kind::Arm, k_arm_le, sizeof k_arm_le, 0x10000000, 0x10000000, 0x10000020, 0x10008000, 11,
     0x100000F0, 0x100000FC, 0x10000100},
    {"Default.json", Kind::CortexM, k_cm, sizeof k_cm, 0, 0x40, 0x50, 0x20008000, 3, 0x90, 0x96, 0x98},
    {"CortexM0.json", Kind::CortexM, k_cm, sizeof k_cm, 0, 0x40, 0x50, 0x20001800, 6, 0x90, 0x96, 0x98},
    {"ColdFire.json", Kind::ColdFire, k_cf, sizeof k_cf, 0, 0x40, 0x60, 0x20008000, 2, 0x90, 0x96, 0x98},
};

bool waitForHalt()
{
    for (int i = 0; i < 5000 && VENTRIXARM_IsHalted() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return VENTRIXARM_IsHalted() == 1;
}

int pcReg(Kind k)
{
    return k == Kind::Arm ? 9 : k == Kind::CortexM ? 15 : 20;
}
uint32_t bpMode(Kind k)
{
    return k == Kind::CortexM ? VENTRIXARM_BP_MODE_THUMB : VENTRIXARM_BP_MODE_ARM;
}
int resultPtrReg(Kind k)
{
    return k == Kind::ColdFire ? 9 : 1;
}  // A1 on ColdFire

class CoreTest : public SimTest, public ::testing::WithParamInterface<Target> {
protected:
    void SetUp() override
    {
        openBoard(GetParam().board);
        const Target& t = GetParam();
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
        load(t.load, t.image, t.size);
        const int stackOrMode = t.kind == Kind::Arm ? 8 : t.kind == Kind::CortexM ? 13 : 18;
        const uint32_t value = t.kind == Kind::Arm ? 0xD3 : 0x20001000;  // SVC and ARM state, or a stack
        ASSERT_EQ(VENTRIXARM_WriteReg(stackOrMode, value), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(resultPtrReg(t.kind), t.result), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(pcReg(t.kind), t.entry), 0);
    }
    uint32_t pc() { return VENTRIXARM_ReadReg(GetParam().kind == Kind::ColdFire ? 21 : pcReg(GetParam().kind)); }
    uint32_t result()
    {
        uint32_t v = 0;
        EXPECT_EQ(VENTRIXARM_ReadMemU32(GetParam().result, 1, &v, nullptr), 1);
        return v;
    }
};

TEST_P(CoreTest, RunsToABreakpoint)
{
    const Target& t = GetParam();
    EXPECT_EQ(VENTRIXARM_GetDeviceFamily(), t.family);
    int bp = VENTRIXARM_SetBPEx(t.done, bpMode(t.kind));
    ASSERT_GT(bp, 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(pc(), t.done);
    EXPECT_EQ(result(), 100u);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 100u);
    EXPECT_EQ(VENTRIXARM_FindBP(t.done), bp);
    // Going on from the breakpoint steps off it and stops there again.
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(pc(), t.done);
    EXPECT_EQ(VENTRIXARM_ClrBPEx(bp), 0);
    EXPECT_EQ(VENTRIXARM_ClrBPEx(bp), 1);
    EXPECT_EQ(VENTRIXARM_FindBP(t.done), 0);
}

TEST_P(CoreTest, HaltStopsARunningCoreAndStepExecutesOneInstruction)
{
    const Target& t = GetParam();
    VENTRIXARM_Go();
    EXPECT_EQ(VENTRIXARM_IsHalted(), 0);
    // The routine ends in an endless loop. Halt until the core is seen there, so
    // a slow machine only takes more rounds.
    bool ended = false;
    for (int round = 0; round < 1000 && !ended; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
        ended = pc() == t.done;
        if (!ended)
            VENTRIXARM_Go();
    }
    EXPECT_TRUE(ended);
    ASSERT_EQ(VENTRIXARM_WriteReg(pcReg(t.kind), t.entry), 0);
    ASSERT_EQ(VENTRIXARM_StepComposite(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 0u);
    uint32_t first = pc();
    EXPECT_GT(first, t.entry);
    ASSERT_EQ(VENTRIXARM_StepComposite(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 1u);
    EXPECT_GT(pc(), first);
}

// A watchpoint is taken once the access has completed: the core halts with
// the PC on the next instruction to run, so going on does not repeat the
// access. On EmbeddedICE (ARM7, ARM9) the instruction after the watched one
// always completes as well before the core enters debug state.
TEST_P(CoreTest, WatchpointsStopAfterTheAccessAndGoingOnDoesNotRepeatIt)
{
    const Target& t = GetParam();
    const bool nextCompletes = t.family == 7 || t.family == 9;
    struct Case {
        const char* what;
        uint8_t access;      // word access of the data bus: read or write
        uint32_t stopAt;     // the PC at the halt without EmbeddedICE's extra instruction
        uint32_t stopAtIce;  // with it
        uint32_t varAtStop, r3AtStop, r3AtStopIce;
    };
    const uint32_t loadNext = t.inc + (t.kind == Kind::Arm ? 4 : 2);
    const Case cases[] = {
        {"read", VENTRIXARM_WP_ACC_DATA, loadNext, loadNext + (t.kind == Kind::Arm ? 4 : 2), 100, 100, 101},
        {"write", VENTRIXARM_WP_ACC_DATA | VENTRIXARM_WP_ACC_WRITE, t.incNext, t.incDone, 101, 101, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(VENTRIXARM_WriteU32(t.result, 100), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(0, 0), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(pcReg(t.kind), t.inc), 0);
        int wp = VENTRIXARM_SetWP(t.result, 3, 0, 0xFFFFFFFF, c.access, 0xF6);  // compares nRW and nOPC
        ASSERT_GT(wp, 0);
        EXPECT_EQ(VENTRIXARM_GetNumWPs(), 1);
        VENTRIXARM_Go();
        ASSERT_TRUE(waitHalted());
        EXPECT_EQ(pc(), nextCompletes ? c.stopAtIce : c.stopAt);
        EXPECT_EQ(result(), c.varAtStop);
        EXPECT_EQ(VENTRIXARM_ReadReg(3), nextCompletes ? c.r3AtStopIce : c.r3AtStop);
        EXPECT_EQ(VENTRIXARM_ReadReg(0), nextCompletes && c.stopAtIce == t.incDone ? 1u : 0u);
        EXPECT_EQ(VENTRIXARM_ClrWP(wp), 0);
        EXPECT_EQ(VENTRIXARM_GetNumWPs(), 0);
        int bp = VENTRIXARM_SetBPEx(t.incDone, bpMode(t.kind));
        ASSERT_GT(bp, 0);
        VENTRIXARM_Go();
        ASSERT_TRUE(waitHalted());
        EXPECT_EQ(pc(), t.incDone);
        EXPECT_EQ(result(), 101u);
        EXPECT_EQ(VENTRIXARM_ReadReg(0), 1u);
        EXPECT_EQ(VENTRIXARM_ClrBPEx(bp), 0);
    }
}

// Going on from a breakpoint on the store steps over it first; the
// watchpoint that store hits still halts the core after it.
TEST_P(CoreTest, AWatchpointHitBySteppingOffABreakpointHalts)
{
    const Target& t = GetParam();
    const uint32_t store = t.incNext - (t.kind == Kind::Arm ? 4 : 2);
    ASSERT_EQ(VENTRIXARM_WriteU32(t.result, 100), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(pcReg(t.kind), t.inc), 0);
    ASSERT_GT(VENTRIXARM_SetBPEx(store, bpMode(t.kind)), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    ASSERT_EQ(pc(), store);
    ASSERT_GT(VENTRIXARM_SetWP(t.result, 3, 0, 0xFFFFFFFF, 9, 0xF6), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(pc(), t.family == 7 || t.family == 9 ? t.incDone : t.incNext);
    EXPECT_EQ(result(), 101u);
}

TEST_P(CoreTest, GoExStopsAfterTheGivenNumberOfInstructions)
{
    VENTRIXARM_GoEx(5, 0);
    ASSERT_TRUE(waitHalted());
    uint32_t r0 = VENTRIXARM_ReadReg(0);
    EXPECT_GE(r0, 1u);
    EXPECT_LE(r0, 3u);
}

TEST_P(CoreTest, GoExStepsOffABreakpointAtThePcOnlyWhenAsked)
{
    const Target& t = GetParam();
    ASSERT_GT(VENTRIXARM_SetBPEx(t.entry, bpMode(t.kind)), 0);
    ASSERT_GT(VENTRIXARM_SetBPEx(t.done, bpMode(t.kind)), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(0, 0x55), 0);
    VENTRIXARM_GoEx(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, 0);
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(pc(), t.entry);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 0x55u);  // its first instruction clears it
    VENTRIXARM_GoEx(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, VENTRIXARM_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(pc(), t.done);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 100u);
}

// GoIntDis masks every interrupt while the core runs and puts the mask back
// as it was, whatever it was.
TEST_P(CoreTest, GoIntDisRestoresTheInterruptMaskAsItWas)
{
    const Target& t = GetParam();
    struct Mask {
        int reg;
        uint32_t base;   // mode bits around the mask: ARM SVC mode, ColdFire supervisor
        uint32_t all;    // every interrupt masked
        uint32_t shown;  // the bits compared (not the condition codes the routine changes)
        std::vector<uint32_t> values;
    };
    const Mask m = t.kind == Kind::Arm       ? Mask{8, 0x13, 0xC0, 0xFF, {0x00, 0x80, 0x40}}
                   : t.kind == Kind::CortexM ? Mask{24, 0, 1, 1, {0, 1}}
                                             : Mask{19, 0x2000, 0x700, 0xFF00, {0x000, 0x300, 0x600}};
    for (uint32_t bits : m.values) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(VENTRIXARM_WriteReg(m.reg, m.base | bits), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(pcReg(t.kind), t.entry), 0);
        VENTRIXARM_GoIntDis();
        EXPECT_EQ(VENTRIXARM_ReadReg(m.reg) & m.shown, m.base | m.all);  // while it runs
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
        EXPECT_EQ(VENTRIXARM_ReadReg(m.reg) & m.shown, m.base | bits);
    }
}

INSTANTIATE_TEST_SUITE_P(AllCores, CoreTest, ::testing::ValuesIn(kTargets), [](const auto& p) {
    std::string n = p.param.board;
    return n.substr(0, n.find('.'));
});

class ArmTest : public SimTest {
protected:
    void start(const char* board, uint32_t ram, bool bigEndian = false)
    {
        openBoard(board);
        ram_ = ram;
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
        if (bigEndian)
            load(ram, k_arm_be, sizeof k_arm_be);
        else
            load(ram, k_arm_le, sizeof k_arm_le);
        ASSERT_EQ(VENTRIXARM_WriteReg(8, 0xD3), 0);
    }
    uint32_t ram_ = 0;
};

TEST_F(ArmTest, BankedRegistersByNumberAndMode)
{
    start("ARM7TDMI.json", 0x200000);
    for (int i = 10; i <= 36; ++i)
        ASSERT_EQ(VENTRIXARM_WriteReg(i, 0x1000u + static_cast<uint32_t>(i)), 0) << i;
    ASSERT_EQ(VENTRIXARM_WriteReg(0, 0xAA), 0);
    for (int i = 10; i <= 36; ++i) {
        if (i == 25 || i == 28 || i == 31 || i == 34 || i == 17)
            continue;  // SPSRs hold only valid PSR bits
        EXPECT_EQ(VENTRIXARM_ReadReg(i), 0x1000u + static_cast<uint32_t>(i)) << VENTRIXARM_GetRegisterName(i);
    }
    EXPECT_EQ(VENTRIXARM_ReadReg(8) & 0x1F, 0x13u);  // mode unchanged
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 0xAAu);
    EXPECT_STREQ(VENTRIXARM_GetRegisterName(27), "R14_SVC");
    EXPECT_STREQ(VENTRIXARM_GetRegisterName(9), "R15 (PC)");
    // The current mode's R13 is the banked SVC one.
    ASSERT_EQ(VENTRIXARM_WriteReg(26, 0x00208000), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(5, 0x00207000), 0);
}

// The engine stops between translated blocks whenever the probe reaches in
// (and for interrupts and device events); the core must go on exactly where
// it stopped, also while a breakpoint hook exists elsewhere. A block that ran
// twice would count twice.
TEST_F(ArmTest, ProbeAccessesWhileRunningNeitherRepeatNorSkipABlock)
{
    start("ARM926.json", 0x300000);
    constexpr uint32_t kPasses = 200000, kCounter = 0x308000;
    ASSERT_EQ(VENTRIXARM_WriteU32(kCounter, 0), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(1, kCounter), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(2, kPasses), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0x120), 0);
    ASSERT_GT(VENTRIXARM_SetBPEx(ram_ + 0x140, VENTRIXARM_BP_MODE_ARM), 0);
    VENTRIXARM_Go();
    int accesses = 0;
    for (; VENTRIXARM_IsHalted() == 0 && accesses < 100000; ++accesses)
        read32(kCounter);
    ASSERT_TRUE(waitHalted());
    EXPECT_GT(accesses, 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(9), ram_ + 0x140);
    EXPECT_EQ(read32(kCounter), kPasses);
}

// The ICE set-up of a RAMCode run: unit 1 describes a 2 KB window at the
// image, unit 0 fires on any fetch outside it (RANGE chaining).
TEST_F(ArmTest, IceRangeStopsAFetchOutsideTheWindow)
{
    start("ARM7TDMI.json", 0x200000);
    const std::pair<int, uint32_t> writes[] = {{19, 0xFFFFFFFF}, {17, 0x7FF},     {16, ram_}, {21, 0xF7}, {20, 0},
                                               {11, 0xFFFFFFFF}, {9, 0xFFFFFFFF}, {13, 0x77}, {12, 0x100}};
    for (auto [reg, value] : writes)
        ASSERT_EQ(VENTRIXARM_WriteICEReg(reg, value, 1), 0);
    // Inside the window the tight loop runs on.
    ASSERT_EQ(VENTRIXARM_WriteReg(8, 0xF3), 0);  // Thumb
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0xC0), 0);
    // Look at it in rounds until it has counted a while, however slow the machine.
    bool counting = true;
    for (int round = 0; round < 1000 && counting && VENTRIXARM_ReadReg(0) <= 1000u; ++round) {
        VENTRIXARM_Go();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        counting = VENTRIXARM_IsHalted() == 0;
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
    }
    EXPECT_TRUE(counting);
    EXPECT_GT(VENTRIXARM_ReadReg(0), 1000u);
    // A jump out of the window stops before the first instruction there.
    ASSERT_EQ(VENTRIXARM_WriteReg(8, 0xD3), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(4, ram_ + 0x1000), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0x80), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), ram_ + 0x1000);
    // Switching unit 0 off lets the core run anywhere.
    ASSERT_EQ(VENTRIXARM_WriteICEReg(12, 0, 1), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0x80), 0);
    VENTRIXARM_Go();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_NE(VENTRIXARM_ReadReg(9), ram_ + 0x1000);
}

// The other RAMCode set-up: unit 1 breaks at the image base (Thumb or ARM),
// unit 0 catches the vector area.
TEST_F(ArmTest, IceBreakpointAtBaseAndVectorArea)
{
    start("ARM7TDMI.json", 0x200000);
    const std::pair<int, uint32_t> writes[] = {{19, 0xFFFFFFFF}, {17, 1},          {16, ram_ + 0x20}, {20, 0x100},
                                               {21, 0xF7},       {11, 0xFFFFFFFF}, {9, 0x1F},         {8, 0},
                                               {12, 0x100},      {13, 0xF7}};
    for (auto [reg, value] : writes)
        ASSERT_EQ(VENTRIXARM_WriteICEReg(reg, value, 1), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(1, ram_ + 0x8000), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(8, 0x13), 0);  // SVC with interrupts enabled
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_), 0);
    VENTRIXARM_GoIntDis();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), ram_ + 0x20);
    EXPECT_EQ(VENTRIXARM_ReadReg(8) & 0xC0, 0u);  // interrupts enabled again after the run
    // An undefined instruction enters the vector area and stops there.
    ASSERT_EQ(VENTRIXARM_WriteU32(ram_ + 0x200, 0xE7F000F0), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0x200), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), 0x04u);
    EXPECT_EQ(VENTRIXARM_ReadReg(8) & 0x1F, 0x1Bu);
    EXPECT_EQ(VENTRIXARM_ReadReg(36), ram_ + 0x204);
}

// CHAIN: unit 1 latches whether the last store to a task variable wrote 3;
// unit 0 breaks at a fetch only while that latch is set. Unit 1 itself is
// not enabled, as when it serves only as the condition.
TEST_F(ArmTest, IceChainBreaksOnlyAfterTheChainedDataMatch)
{
    start("ARM7TDMI.json", 0x200000);
    const uint32_t loop = ram_ + 0x400, var = ram_ + 0x1000;
    const uint32_t code[] = {0xE2800001,   // loop: add r0, r0, #1
                             0xE5840000,   //       str r0, [r4]
                             0xE1A01001,   // at:   mov r1, r1
                             0xEAFFFFFB};  //       b loop
    for (size_t i = 0; i < std::size(code); ++i)
        ASSERT_EQ(VENTRIXARM_WriteU32(loop + 4 * i, code[i]), 0);
    const std::pair<int, uint32_t> writes[] = {{16, var},     {17, 0},    {18, 3},
                                               {19, 0},       {20, 0x09}, {21, 0xF6},  // unit 1: word store of 3 to var
                                               {8, loop + 8}, {9, 0},     {11, 0xFFFFFFFF},
                                               {12, 0x140},   {13, 0xB7}};  // unit 0: fetch at `at`, CHAIN
    for (auto [reg, value] : writes)
        ASSERT_EQ(VENTRIXARM_WriteICEReg(reg, value, 1), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(0, 0), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(4, var), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, loop), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), loop + 8);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 3u);
    // The next store writes 4: the latch drops and the loop runs past `at`.
    VENTRIXARM_GoEx(40, VENTRIXARM_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(waitHalted());
    EXPECT_GT(VENTRIXARM_ReadReg(0), 8u);
    // Without CHAIN the same unit breaks on the next pass.
    ASSERT_EQ(VENTRIXARM_WriteICEReg(13, 0xF7, 1), 0);
    const uint32_t r0 = VENTRIXARM_ReadReg(0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), loop + 8);
    EXPECT_LE(VENTRIXARM_ReadReg(0), r0 + 1);
}

// A unit that also compares the data bus matches the opcode as the core
// fetches it, in the target's byte order.
TEST_F(ArmTest, IceBreakpointComparesTheOpcodeAsFetched)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        start(big ? "ARM926BE.json" : "ARM926.json", 0x300000, big);
        const uint32_t addOne = 0xE2800001;  // the loop's add r0, r0, #1
        const std::pair<int, uint32_t> writes[] = {{8, ram_ + 4}, {9, 0},     {10, addOne},
                                                   {11, 0},       {13, 0xF7}, {12, 0x100}};
        for (auto [reg, value] : writes)
            ASSERT_EQ(VENTRIXARM_WriteICEReg(reg, value, 1), 0);
        ASSERT_GT(VENTRIXARM_SetBPEx(ram_ + 0x20, VENTRIXARM_BP_MODE_ARM), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(1, ram_ + 0x8000), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_), 0);
        VENTRIXARM_Go();
        ASSERT_TRUE(waitHalted());
        EXPECT_EQ(VENTRIXARM_ReadReg(9), ram_ + 4);
        EXPECT_EQ(VENTRIXARM_ReadReg(0), 0u);
        // Another opcode: the unit never matches and the routine runs to its end.
        ASSERT_EQ(VENTRIXARM_WriteICEReg(10, addOne + 1, 1), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_), 0);
        VENTRIXARM_Go();
        ASSERT_TRUE(waitHalted());
        EXPECT_EQ(VENTRIXARM_ReadReg(9), ram_ + 0x20);
        EXPECT_EQ(VENTRIXARM_ReadReg(0), 100u);
        VENTRIXARM_Close();
        sim_.reset();
    }
}

// Where nothing answers a fetch, a breakpoint on the address does not stop
// the core: the fetch aborts and the prefetch abort is taken.
TEST_F(ArmTest, APrefetchAbortWinsOverABreakpointWhereNothingAnswers)
{
    for (auto [board, ram] : {std::pair{"ARM7TDMI.json", 0x200000u}, std::pair{"ARM926.json", 0x300000u}}) {
        SCOPED_TRACE(board);
        start(board, ram);
        const uint32_t nowhere = 0x08000000;
        ASSERT_GT(VENTRIXARM_SetBPEx(nowhere, VENTRIXARM_BP_MODE_ARM), 0);
        ASSERT_GT(VENTRIXARM_SetBPEx(0x0C, VENTRIXARM_BP_MODE_ARM), 0);  // the prefetch abort vector
        ASSERT_EQ(VENTRIXARM_WriteReg(4, nowhere), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0x80), 0);  // bx r4
        VENTRIXARM_Go();
        ASSERT_TRUE(waitHalted());
        EXPECT_EQ(VENTRIXARM_ReadReg(9), 0x0Cu);
        EXPECT_EQ(VENTRIXARM_ReadReg(8) & 0x1F, 0x17u);  // abort mode
        EXPECT_EQ(VENTRIXARM_ReadReg(30), nowhere + 4);  // R14_ABT
        VENTRIXARM_Close();
        sim_.reset();
    }
}

TEST_F(ArmTest, VectorCatchOnArm9AndNotOnArm7)
{
    start("ARM926.json", 0x300000);
    EXPECT_EQ(VENTRIXARM_GetScanLen(), 5);
    ASSERT_EQ(VENTRIXARM_WriteICEReg(2, (1u << 2) | (1u << 4), 1), 0);  // SWI and data abort
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0xA0), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), 0x08u);
    EXPECT_EQ(VENTRIXARM_ReadReg(27), ram_ + 0xA4);  // return address in R14_SVC
    EXPECT_EQ(VENTRIXARM_ReadReg(25) & 0xFF, 0xD3u);
    // A store to nowhere: data abort, R14_ABT = instruction + 8.
    ASSERT_EQ(VENTRIXARM_WriteReg(8, 0xD3), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(1, 0x08000000), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), 0x10u);
    EXPECT_EQ(VENTRIXARM_ReadReg(30), ram_ + 0x10 + 8);
    uint32_t ctrl = 0;
    EXPECT_EQ(VENTRIXARM_CP15_ReadEx(1, 0, 0, 0, &ctrl), 0);
    uint32_t other = 0;
    EXPECT_EQ(VENTRIXARM_CP15_ReadEx(7, 0, 0, 0, &other), -1);   // cache operations cannot be read
    EXPECT_EQ(VENTRIXARM_CP15_ReadEx(10, 0, 0, 0, &other), -1);  // no TLB lockdown register
    EXPECT_EQ(VENTRIXARM_CP15_WriteEx(8, 7, 0, 0, 0), 0);        // invalidate the TLBs
    VENTRIXARM_Close();
    sim_.reset();
    start("ARM7TDMI.json", 0x200000);
    EXPECT_EQ(VENTRIXARM_GetScanLen(), 4);
    EXPECT_EQ(VENTRIXARM_WriteICEReg(2, 4, 1), -1);
    EXPECT_EQ(VENTRIXARM_CP15_ReadEx(1, 0, 0, 0, &ctrl), -1);
}

TEST_F(ArmTest, CompiledFunctionRunsToItsReturn)
{
    start("ARM926.json", 0x300000);
    ASSERT_GT(VENTRIXARM_SetBPEx(ram_ + 0xE8, VENTRIXARM_BP_MODE_ARM), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(0, 10), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(5, ram_ + 0x4000), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0xE0), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), ram_ + 0xE8);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 55u);
}

TEST_F(ArmTest, SetBPUsesAnIceUnit)
{
    start("ARM926.json", 0x300000);
    ASSERT_EQ(VENTRIXARM_SetBP(0, ram_ + 0x10), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(1, ram_ + 0x8000), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_), 0);
    VENTRIXARM_GoIntDis();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(9), ram_ + 0x10);
    EXPECT_EQ(VENTRIXARM_ReadICEReg(8), ram_ + 0x10);
}

TEST_F(ArmTest, ResetStartsAtTheVector)
{
    start("ARM926.json", 0x300000);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram_ + 0x20), 0);
    VENTRIXARM_SetResetType(0);
    ASSERT_EQ(VENTRIXARM_Reset(), 0);
    EXPECT_NE(VENTRIXARM_IsHalted(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(9), 0u);
    EXPECT_EQ(VENTRIXARM_ReadReg(8) & 0xFF, 0xD3u);
}

// A Cortex-M core locked up by a fault of its store at `pc`: it runs no
// more and does not halt by itself; the frame of the HardFault entry holds
// the store's address.
void expectLockedUpAfterStoreAt(uint32_t pc)
{
    bool lockedUp = false;
    for (int i = 0; i < 5000 && !lockedUp; ++i) {
        uint32_t dhcsr = 0;
        VENTRIXARM_ReadMemU32(0xE000EDF0, 1, &dhcsr, nullptr);
        lockedUp = (dhcsr & (1u << 19)) != 0;  // S_LOCKUP
        if (!lockedUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(lockedUp);
    EXPECT_EQ(VENTRIXARM_IsHalted(), 0);
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(15), 0xFFFFFFFEu);
    uint32_t stackedPc = 0;
    EXPECT_EQ(VENTRIXARM_ReadMemU32(VENTRIXARM_ReadReg(17) + 24, 1, &stackedPc, nullptr), 1);
    EXPECT_EQ(stackedPc, pc);
}

TEST(CortexM, ResetLoadsTheVectorTableAndBkptHalts)
{
    PrivateSimulator sim("Default.json");
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    ASSERT_EQ(VENTRIXARM_WriteMem(0, sizeof k_cm, k_cm), static_cast<int>(sizeof k_cm));
    for (int maskReg : {24, 25, 26})
        ASSERT_EQ(VENTRIXARM_WriteReg(maskReg, 1), 0);  // PRIMASK, BASEPRI, FAULTMASK
    ASSERT_EQ(VENTRIXARM_WriteReg(25, 0x40), 0);
    ASSERT_EQ(VENTRIXARM_ReadReg(20), 0x00014001u);
    VENTRIXARM_SetResetType(0);
    ASSERT_EQ(VENTRIXARM_Reset(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(20), 0u);  // CONTROL, FAULTMASK, BASEPRI and PRIMASK cleared
    EXPECT_EQ(VENTRIXARM_ReadReg(15), 0x40u);
    EXPECT_EQ(VENTRIXARM_ReadReg(17), 0x20001000u);     // MSP
    EXPECT_EQ(VENTRIXARM_ReadReg(16), 0x01000000u);     // xPSR
    ASSERT_EQ(VENTRIXARM_WriteReg(18, 0x20000800), 0);  // PSP
    ASSERT_EQ(VENTRIXARM_WriteReg(27, 2), 0);           // CONTROL: thread mode on PSP
    EXPECT_EQ(VENTRIXARM_ReadReg(13), 0x20000800u);
    EXPECT_EQ(VENTRIXARM_ReadReg(20) >> 24, 2u);  // CFBP carries CONTROL
    ASSERT_EQ(VENTRIXARM_WriteReg(27, 0), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(15, 0x60), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(VENTRIXARM_ReadReg(15), 0x60u);
    // Reset and run: R1 is 0 after reset, so the program's store hits the
    // flash; with no HardFault handler in the vector table the core locks up.
    VENTRIXARM_ResetNoHalt();
    expectLockedUpAfterStoreAt(0x48);
    VENTRIXARM_Close();
}

TEST(ColdFire, DebugModuleTriggerAndHaltInstruction)
{
    PrivateSimulator sim("ColdFire.json", 50000007);
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    ASSERT_EQ(VENTRIXARM_WriteMem(0, sizeof k_cf, k_cf), static_cast<int>(sizeof k_cf));
    ASSERT_EQ(VENTRIXARM_Reset(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(21), 0x40u);
    EXPECT_EQ(VENTRIXARM_ReadReg(19) & 0xFF00, 0x2700u);
    // Fetches outside [0, 0x7FF] halt the core (the RAMCode run set-up).
    ASSERT_EQ(VENTRIXARM_WriteDebugReg(VENTRIXARM_CF_DBG_AATR, 0xFC02), 0);
    ASSERT_EQ(VENTRIXARM_WriteDebugReg(VENTRIXARM_CF_DBG_ABLR, 0), 0);
    ASSERT_EQ(VENTRIXARM_WriteDebugReg(VENTRIXARM_CF_DBG_ABHR, 0x7FF), 0);
    ASSERT_EQ(VENTRIXARM_WriteDebugReg(VENTRIXARM_CF_DBG_TDR, 0x40002010), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(12, 0x1000), 0);  // A4
    ASSERT_EQ(VENTRIXARM_WriteReg(20, 0x80), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(VENTRIXARM_ReadReg(21), 0x1000u);  // the fetch that tripped the trigger did not run
    EXPECT_EQ(VENTRIXARM_ReadReg(20), 0x1000u);
    // HALT stops the core with the PC on the next instruction.
    ASSERT_EQ(VENTRIXARM_WriteDebugReg(7, 0), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(20, 0x70), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(VENTRIXARM_ReadReg(21), 0x72u);
    uint32_t rambar = 0;
    ASSERT_EQ(VENTRIXARM_WriteControlReg(0xC05, 0x20000001), 0);
    ASSERT_EQ(VENTRIXARM_ReadControlReg(0xC05, &rambar), 0);
    EXPECT_EQ(rambar, 0x20000001u);
    VENTRIXARM_Close();
}

TEST(ResetLine, HoldsTheCoreUntilReleased)
{
    PrivateSimulator sim("Default.json");
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    ASSERT_EQ(VENTRIXARM_WriteMem(0, sizeof k_cm, k_cm), static_cast<int>(sizeof k_cm));
    VENTRIXARM_ClrRESET();
    VENTRIXARM_HW_STATUS st{};
    ASSERT_EQ(VENTRIXARM_GetHWStatus(&st), 0);
    EXPECT_EQ(st.tres, 0);
    EXPECT_EQ(VENTRIXARM_IsHalted(), -1);
    uint8_t b;
    EXPECT_EQ(VENTRIXARM_ReadMem(0x20000000, 1, &b), -1);
    // Released, the core boots from the vector table; with R1 = 0 after reset
    // the program's store hits the flash and the core locks up.
    VENTRIXARM_SetRESET();
    expectLockedUpAfterStoreAt(0x48);
    VENTRIXARM_Close();
}

}  // namespace
}  // namespace ventrix::testing
