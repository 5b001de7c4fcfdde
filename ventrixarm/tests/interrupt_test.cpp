// Interrupt-driven programs, cross-compiled, on every core kind: SysTick,
// WFI, SVC, a PendSV context switch on PSP, faults and the NVIC on Cortex-M;
// IRQ and FIQ from the board timers, SWI, undefined instruction and abort on
// ARM7 and ARM9; TRAP through VBR and the timer interrupt on ColdFire. What
// the programs record is read back through the probe.

#include "SimTest.h"

#include <gmock/gmock.h>

#include "arm_irq.h"
#include "arm_irq_be.h"
#include "arm_irq_state.h"
#include "cf_irq.h"
#include "cf_irq_state.h"
#include "cm.h"
#include "cm0_irq.h"
#include "cm3_irq.h"
#include "cm_irq_state.h"

#include <cstddef>
#include <functional>

namespace ventrix::testing {
namespace {

std::string testBoard(const char* name)
{
    return std::string(VENTRIXARM_TEST_BOARDS) + "/" + name;
}

// Waits, with the core running, until `done` holds; false after 10 s.
bool waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 10000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// --- Cortex-M ---------------------------------------------------------------

constexpr uint32_t kDhcsr = 0xE000EDF0, kDemcr = 0xE000EDFC, kAircr = 0xE000ED0C, kIcsr = 0xE000ED04;
constexpr int kRegPc = 15, kRegXpsr = 16, kRegMsp = 17, kRegControl = 27;

struct CortexMBoard {
    const char* board;
    const unsigned char* image;
    size_t size;
    bool m3;
};

class CortexMInterrupts : public SimTest, public ::testing::WithParamInterface<CortexMBoard> {
protected:
    void SetUp() override { openBoard(GetParam().board); }

    // Loads the program, asks for a scenario and starts it from reset.
    void start(uint32_t scenario)
    {
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
        load(0, GetParam().image, GetParam().size);
        ASSERT_EQ(VENTRIXARM_WriteU32(CM_IRQ_STATE_ADDR, scenario), 0);
        VENTRIXARM_SetResetType(0);
        ASSERT_EQ(VENTRIXARM_Reset(), 0);
        VENTRIXARM_Go();
    }
    static uint32_t field(size_t offset) { return read32(CM_IRQ_STATE_ADDR + static_cast<uint32_t>(offset)); }
    bool waitField(size_t offset, uint32_t atLeast)
    {
        return waitUntil([&] { return field(offset) >= atLeast; });
    }
    // A handler's address from the program's vector table.
    uint32_t vector(int exception) { return read32(4u * static_cast<uint32_t>(exception)) & ~1u; }
};

#define FIELD(name) offsetof(CM_IRQ_STATE, name)

TEST_P(CortexMInterrupts, SysTickCountsTicksWhileTheMainLoopRuns)
{
    start(CM_SCENARIO_SYSTICK);
    ASSERT_TRUE(waitField(FIELD(Ticks), 200));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    const uint32_t ticks = field(FIELD(Ticks));
    EXPECT_GT(field(FIELD(Loops)), ticks);  // the main loop runs between the ticks
    EXPECT_EQ(field(FIELD(HandlerIpsr)), 15u);
    EXPECT_EQ(field(FIELD(HandlerLr)), 0xFFFFFFF9u);  // Thread mode, main stack
    if (GetParam().m3) {
        // One tick per SYST_RVR + 1 cycles of the core, as its cycle counter counts them.
        const double perTick = double(field(FIELD(LastTickCycles)) - field(FIELD(FirstTickCycles))) / (ticks - 1);
        EXPECT_NEAR(perTick, CM_SYSTICK_RELOAD + 1, 10);
    }
    // A halted core takes no exception and its SysTick stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(field(FIELD(Ticks)), ticks);
    EXPECT_EQ(read32(0xE000E014), CM_SYSTICK_RELOAD);
    const uint32_t current = read32(0xE000E018);
    EXPECT_EQ(read32(0xE000E018), current);
    EXPECT_LE(current, CM_SYSTICK_RELOAD);
}

TEST_P(CortexMInterrupts, WfiSleepsUntilTheNextTick)
{
    start(CM_SCENARIO_WFI);
    ASSERT_TRUE(waitField(FIELD(Ticks), 100));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_NEAR(double(field(FIELD(Loops))), double(field(FIELD(Ticks))), 1.0);
}

TEST_P(CortexMInterrupts, SvcReturnsAValue)
{
    start(CM_SCENARIO_SVC);
    ASSERT_TRUE(waitField(FIELD(Done), 1));
    EXPECT_EQ(field(FIELD(SvcResult)), 42u);
    EXPECT_EQ(field(FIELD(SvcNumber)), 7u);
    EXPECT_EQ(field(FIELD(SvcLr)), 0xFFFFFFF9u);
}

TEST_P(CortexMInterrupts, PendSvSwitchesTwoTasksOnTheProcessStack)
{
    start(CM_SCENARIO_TASKS);
    ASSERT_TRUE(waitField(FIELD(Switches), 2000));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_EQ(field(FIELD(TaskErrors)), 0u);
    EXPECT_GT(field(FIELD(TaskCount[0])), 1000u);
    EXPECT_GT(field(FIELD(TaskCount[1])), 1000u);
    // Halted in a task: Thread mode on PSP, inside that task's stack.
    for (int i = 0; i < 100 && (VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF) != 0; ++i)
        ASSERT_EQ(VENTRIXARM_StepComposite(), 0);
    ASSERT_EQ(VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF, 0u);
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegControl) & 2, 2u);
    const uint32_t sp = VENTRIXARM_ReadReg(13), task = field(FIELD(CurrentTask));
    ASSERT_LT(task, 2u);
    EXPECT_LE(sp, 0x20000600u + 0x400u * task);
    EXPECT_GT(sp, 0x20000200u + 0x400u * task);
}

TEST_P(CortexMInterrupts, HardFaultHandlerSeesTheFaultingLoad)
{
    start(CM_SCENARIO_HARDFAULT);
    ASSERT_TRUE(waitField(FIELD(Done), 1));
    EXPECT_EQ(field(FIELD(AfterFault)), 1u);
    EXPECT_EQ(field(FIELD(FaultPc)), CM_FAULT_PROBE_ADDR);
    EXPECT_EQ(field(FIELD(FaultIpsr)), 3u);
    if (GetParam().m3) {                               // a BusFault that is not enabled escalates
        EXPECT_EQ(field(FIELD(FaultHfsr)), 1u << 30);  // FORCED
        EXPECT_EQ(field(FIELD(FaultCfsr)), 0x8200u);   // BFARVALID, PRECISERR
        EXPECT_EQ(field(FIELD(FaultBfar)), CM_UNMAPPED_ADDR);
    }
}

TEST_P(CortexMInterrupts, NvicPreemptsByPriorityAndTailChains)
{
    start(CM_SCENARIO_NVIC);
    ASSERT_TRUE(waitField(FIELD(Done), 1));
    EXPECT_EQ(field(FIELD(MaskedRan)), 0u);  // BASEPRI (M3) or PRIMASK (M0) held the interrupt back
    ASSERT_EQ(field(FIELD(OrderCount)), 6u);
    const uint32_t expected[] = {0x10, 0x11, 0x21, 0x20, 0x12, 0x22};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(field(FIELD(Order) + 4 * i), expected[i]) << i;
}

TEST_P(CortexMInterrupts, BreakpointAndStepsInTheSysTickHandler)
{
    start(CM_SCENARIO_SYSTICK);
    const uint32_t handler = vector(15);
    ASSERT_GT(VENTRIXARM_SetBPEx(handler, VENTRIXARM_BP_MODE_THUMB), 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(waitHalted());
        EXPECT_EQ(VENTRIXARM_ReadReg(kRegPc), handler);
        EXPECT_EQ(VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF, 15u);
        EXPECT_EQ(VENTRIXARM_ReadReg(14), 0xFFFFFFF9u);
        ASSERT_EQ(VENTRIXARM_StepComposite(), 0);  // steps stay in the handler
        EXPECT_GT(VENTRIXARM_ReadReg(kRegPc), handler);
        EXPECT_EQ(VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF, 15u);
        VENTRIXARM_Go();
    }
    EXPECT_EQ(VENTRIXARM_ClrBPEx(-1), 0);
}

TEST_P(CortexMInterrupts, StepEntersAPendingExceptionUnlessTheDebuggerMasksIt)
{
    start(CM_SCENARIO_SYSTICK);
    ASSERT_TRUE(waitField(FIELD(Ticks), 2));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    for (int i = 0; i < 100 && (VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF) != 0; ++i)
        ASSERT_EQ(VENTRIXARM_StepComposite(), 0);
    ASSERT_EQ(VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF, 0u);
    // C_MASKINTS keeps the pended SysTick out of the step.
    ASSERT_EQ(VENTRIXARM_WriteU32(kDhcsr, 0xA05F0000u | 1u << 3 | 1u), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(kIcsr, 1u << 26), 0);  // PENDSTSET
    EXPECT_NE(read32(kIcsr) & (1u << 26), 0u);
    ASSERT_EQ(VENTRIXARM_StepComposite(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF, 0u);
    ASSERT_EQ(VENTRIXARM_WriteU32(kDhcsr, 0xA05F0000u | 1u), 0);
    const uint32_t ticks = field(FIELD(Ticks));
    ASSERT_EQ(VENTRIXARM_StepComposite(), 0);  // the entry is the step
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegPc), vector(15));
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF, 15u);
    EXPECT_EQ(field(FIELD(Ticks)), ticks);
    EXPECT_EQ(read32(kIcsr) & 0x1FF, 15u);  // VECTACTIVE
}

TEST_P(CortexMInterrupts, VectorCatchHaltsOnTheHardFaultHandler)
{
    ASSERT_EQ(VENTRIXARM_WriteU32(kDemcr, 1u << 10), 0);  // VC_HARDERR
    start(CM_SCENARIO_HARDFAULT);
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegPc), vector(3));
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF, 3u);
    EXPECT_EQ(field(FIELD(FaultPc)), 0u);  // the handler has not run
    VENTRIXARM_Go();
    ASSERT_TRUE(waitField(FIELD(Done), 1));
    EXPECT_EQ(field(FIELD(FaultPc)), CM_FAULT_PROBE_ADDR);
}

TEST_P(CortexMInterrupts, ResetVectorCatchAndSystemResetRequest)
{
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    load(0, GetParam().image, GetParam().size);
    ASSERT_EQ(VENTRIXARM_WriteU32(CM_IRQ_STATE_ADDR, CM_SCENARIO_SYSTICK), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(kDemcr, 1u), 0);  // VC_CORERESET
    VENTRIXARM_ResetNoHalt();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegPc), vector(1));
    ASSERT_EQ(VENTRIXARM_WriteU32(kDemcr, 0), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitField(FIELD(Ticks), 10));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    // SYSRESETREQ from the debugger: the core resets with SysTick off.
    ASSERT_EQ(VENTRIXARM_WriteU32(kAircr, 0x05FA0004u), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegPc), vector(1));
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegMsp), 0x20001000u);
    EXPECT_EQ(read32(0xE000E010) & 1, 0u);
    // Without the key the write does nothing.
    VENTRIXARM_Go();
    ASSERT_TRUE(waitField(FIELD(Ticks), 10));
    ASSERT_EQ(VENTRIXARM_WriteU32(kAircr, 0x00000004u), 0);
    EXPECT_EQ(VENTRIXARM_IsHalted(), 0);
}

TEST_P(CortexMInterrupts, SystemResetRequestOfTheProgramRebootsIt)
{
    ASSERT_EQ(VENTRIXARM_WriteU32(CM_IRQ_STATE_ADDR + FIELD(Boots), 0), 0);
    start(CM_SCENARIO_RESET);
    ASSERT_TRUE(waitField(FIELD(Done), 1));
    EXPECT_EQ(field(FIELD(Boots)), 3u);
    EXPECT_EQ(VENTRIXARM_IsHalted(), 0);
    EXPECT_EQ(read32(0xE000E010) & 1, 1u);  // this boot's SysTick runs
}

INSTANTIATE_TEST_SUITE_P(Cores, CortexMInterrupts,
                         ::testing::Values(CortexMBoard{"Default.json", k_cm3_irq, sizeof k_cm3_irq, true},
                                           CortexMBoard{"CortexM0.json", k_cm0_irq, sizeof k_cm0_irq, false}),
                         [](const auto& p) { return std::string(p.param.m3 ? "M3" : "M0"); });

TEST(CortexM3Faults, EnabledBusFaultIsTakenWithoutEscalation)
{
    PrivateSimulator sim("Default.json");
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    ASSERT_EQ(VENTRIXARM_WriteMem(0, sizeof k_cm3_irq, k_cm3_irq), static_cast<int>(sizeof k_cm3_irq));
    ASSERT_EQ(VENTRIXARM_WriteU32(CM_IRQ_STATE_ADDR, CM_SCENARIO_BUSFAULT), 0);
    ASSERT_EQ(VENTRIXARM_Reset(), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitUntil([] { return read32(CM_IRQ_STATE_ADDR + FIELD(Done)) == 1; }));
    EXPECT_EQ(read32(CM_IRQ_STATE_ADDR + FIELD(FaultIpsr)), 5u);
    EXPECT_EQ(read32(CM_IRQ_STATE_ADDR + FIELD(FaultHfsr)), 0u);
    EXPECT_EQ(read32(CM_IRQ_STATE_ADDR + FIELD(FaultCfsr)), 0x8200u);
    EXPECT_EQ(read32(CM_IRQ_STATE_ADDR + FIELD(FaultPc)), CM_FAULT_PROBE_ADDR);
    VENTRIXARM_Close();
}

// A fault the HardFault handler cannot take locks the core up: it runs
// nothing, does not halt by itself, and a debug halt finds the PC at 0xFFFFFFFE.
TEST(CortexM3Faults, FaultWithoutAHandlerLocksTheCoreUp)
{
    PrivateSimulator sim("Default.json");
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    ASSERT_EQ(VENTRIXARM_WriteMem(0, sizeof k_cm, k_cm), static_cast<int>(sizeof k_cm));
    VENTRIXARM_SetResetType(0);
    VENTRIXARM_ResetNoHalt();  // R1 is 0: the program's store hits the flash; its vector table has no HardFault handler
    ASSERT_TRUE(waitUntil([] { return (read32(kDhcsr) & (1u << 19)) != 0; }));  // S_LOCKUP
    EXPECT_EQ(VENTRIXARM_IsHalted(), 0);
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegPc), 0xFFFFFFFEu);
    EXPECT_EQ(VENTRIXARM_ReadReg(kRegXpsr) & 0x1FF, 3u);
    EXPECT_EQ(read32(0xE000ED28), 0x8200u);  // the BusFault of the store started it
    EXPECT_EQ(read32(0xE000ED38), 0u);
    // The debug halt ended the lockup. With the HardFault made inactive by the
    // debugger, the core runs where it is put and takes exceptions again: a
    // SysTick without a handler locks it up anew.
    EXPECT_EQ(read32(kDhcsr) & (1u << 19), 0u);
    ASSERT_EQ(VENTRIXARM_WriteU32(kAircr, 0x05FA0002u), 0);   // VECTCLRACTIVE
    ASSERT_EQ(VENTRIXARM_WriteReg(kRegXpsr, 0x01000000), 0);  // Thread mode
    ASSERT_EQ(VENTRIXARM_WriteReg(kRegPc, 0x80), 0);          // the program's endless loop
    ASSERT_EQ(VENTRIXARM_WriteU32(0xE000E014, 100), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(0xE000E010, 7), 0);
    VENTRIXARM_Go();
    EXPECT_TRUE(waitUntil([] { return (read32(kDhcsr) & (1u << 19)) != 0; }));
    VENTRIXARM_Close();
}

TEST(CortexM3Timer, BoardTimerInterruptsThroughItsNvicLine)
{
    PrivateSimulator sim(testBoard("CortexM3_Timer.json"));
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    ASSERT_EQ(VENTRIXARM_WriteMem(0, sizeof k_cm3_irq, k_cm3_irq), static_cast<int>(sizeof k_cm3_irq));
    ASSERT_EQ(VENTRIXARM_WriteU32(CM_IRQ_STATE_ADDR, CM_SCENARIO_TIMER), 0);
    ASSERT_EQ(VENTRIXARM_Reset(), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitUntil([] { return read32(CM_IRQ_STATE_ADDR + FIELD(TimerIrqs)) >= 50; }));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_GT(read32(CM_IRQ_STATE_ADDR + FIELD(Loops)), 0u);
    EXPECT_EQ(read32(0xE000E004), 0u);  // ICTR: the board's 32 lines
    EXPECT_EQ(read32(0xE000E100), 1u << CM_TIMER_LINE);
    // 4 priority bits: the low nibble of a priority field reads 0.
    EXPECT_EQ(read32(0xE000E400 + CM_TIMER_LINE / 4 * 4) >> (8 * (CM_TIMER_LINE % 4)) & 0xFF, 0x40u);
    ASSERT_EQ(VENTRIXARM_WriteU32(0xE000E400, 0xFFFFFFFF), 0);
    EXPECT_EQ(read32(0xE000E400), 0xF0F0F0F0u);
    VENTRIXARM_Close();
}

// --- ARM7 and ARM9 ----------------------------------------------------------

struct ArmBoard {
    std::string board;
    const unsigned char* image;
    size_t size;
    const char* name;
};

class ArmInterrupts : public SimTest, public ::testing::WithParamInterface<ArmBoard> {
protected:
    void SetUp() override { openBoard(GetParam().board); }
    void start(uint32_t scenario)
    {
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
        load(0, GetParam().image, GetParam().size);
        ASSERT_EQ(VENTRIXARM_WriteU32(ARM_IRQ_STATE_ADDR, scenario), 0);
        for (uint32_t at = 4; at < 0x44; at += 4)
            ASSERT_EQ(VENTRIXARM_WriteU32(ARM_IRQ_STATE_ADDR + at, 0), 0);
        VENTRIXARM_SetResetType(0);
        ASSERT_EQ(VENTRIXARM_Reset(), 0);
        VENTRIXARM_Go();
    }
    static uint32_t field(uint32_t offset) { return read32(ARM_IRQ_STATE_ADDR + offset); }
};

TEST_P(ArmInterrupts, TimersRaiseIrqAndFiqThroughTheVic)
{
    start(ARM_SCENARIO_TIMERS);
    ASSERT_TRUE(waitUntil([] { return field(ARM_IRQ_OFF_IRQS) >= 40 && field(ARM_IRQ_OFF_FIQS) >= 16; }));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_GT(field(ARM_IRQ_OFF_LOOPS), 0u);
    // Timer periods of 101 and 251 us: about 2.5 IRQs per FIQ.
    const double ratio = double(field(ARM_IRQ_OFF_IRQS)) / field(ARM_IRQ_OFF_FIQS);
    EXPECT_NEAR(ratio, 251.0 / 101.0, 0.3);
    EXPECT_EQ(field(ARM_IRQ_OFF_IRQ_VECT), read32(ARM_IRQ_VIC + 0x100));  // slot 0's vector
    EXPECT_EQ(field(ARM_IRQ_OFF_IRQ_MODE) & 0xFF, 0x92u);                 // IRQ mode, IRQ masked, FIQ not
    EXPECT_EQ(field(ARM_IRQ_OFF_FIQ_MODE) & 0xFF, 0xD1u);                 // FIQ mode, both masked
    EXPECT_EQ(field(ARM_IRQ_OFF_IRQ_SPSR) & 0xFF, 0x13u);                 // taken from the main loop in SVC mode
    // An FIQ interrupts the main loop or the IRQ handler, where F is clear.
    EXPECT_THAT(field(ARM_IRQ_OFF_FIQ_SPSR) & 0xFF, ::testing::AnyOf(0x13u, 0x92u));
}

TEST_P(ArmInterrupts, SwiUndefinedInstructionAndAbortEnterTheirModes)
{
    start(ARM_SCENARIO_EXCEPTIONS);
    ASSERT_TRUE(waitUntil([] { return field(ARM_IRQ_OFF_DONE) == 1; }));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_EQ(field(ARM_IRQ_OFF_SWI_LR), ARM_IRQ_SWI_AT + 4u);
    EXPECT_EQ(field(ARM_IRQ_OFF_SWI_NUMBER), 0x42u);
    EXPECT_EQ(field(ARM_IRQ_OFF_UND_LR), ARM_IRQ_UNDEF_AT + 4u);
    EXPECT_EQ(field(ARM_IRQ_OFF_ABT_LR), ARM_IRQ_ABORT_AT + 8u);
    for (uint32_t spsr : {ARM_IRQ_OFF_SWI_SPSR, ARM_IRQ_OFF_UND_SPSR, ARM_IRQ_OFF_ABT_SPSR})
        EXPECT_EQ(field(spsr) & 0xFF, 0xD3u) << spsr;
    // The banked link registers, as the probe sees them, kept the entries' values.
    EXPECT_EQ(VENTRIXARM_ReadReg(VENTRIXARM_ARM_REG_R14_SVC), ARM_IRQ_SWI_AT + 4u);
    EXPECT_EQ(VENTRIXARM_ReadReg(VENTRIXARM_ARM_REG_R14_UND), ARM_IRQ_UNDEF_AT + 4u);
    EXPECT_EQ(VENTRIXARM_ReadReg(VENTRIXARM_ARM_REG_R14_ABT), ARM_IRQ_ABORT_AT + 8u);
    EXPECT_EQ(VENTRIXARM_ReadReg(VENTRIXARM_ARM_REG_SPSR_ABT) & 0xFF, 0xD3u);
    EXPECT_EQ(VENTRIXARM_ReadReg(VENTRIXARM_ARM_REG_CPSR) & 0x1F, 0x13u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ArmInterrupts,
    ::testing::Values(ArmBoard{testBoard("ARM7TDMI_Interrupts.json"), k_arm_irq, sizeof k_arm_irq, "ARM7"},
                      ArmBoard{"ARM926.json", k_arm_irq, sizeof k_arm_irq, "ARM9"},
                      ArmBoard{"ARM926BE.json", k_arm_irq_be, sizeof k_arm_irq_be, "ARM9BigEndian"}),
    [](const auto& p) { return std::string(p.param.name); });

// The EmbeddedICE vector catch stops an ARM9 at the IRQ vector.
TEST(ArmVectorCatch, StopsAtTheIrqVector)
{
    PrivateSimulator sim("ARM926.json");
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    ASSERT_EQ(VENTRIXARM_WriteMem(0, sizeof k_arm_irq, k_arm_irq), static_cast<int>(sizeof k_arm_irq));
    ASSERT_EQ(VENTRIXARM_WriteU32(ARM_IRQ_STATE_ADDR, ARM_SCENARIO_TIMERS), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(ARM_IRQ_STATE_ADDR + ARM_IRQ_OFF_IRQS, 0), 0);
    ASSERT_EQ(VENTRIXARM_Reset(), 0);
    ASSERT_EQ(VENTRIXARM_WriteICEReg(VENTRIXARM_ICE_VECTOR_CATCH, 1u << 6, 1), 0);  // IRQ
    VENTRIXARM_Go();
    ASSERT_TRUE(waitUntil([] { return VENTRIXARM_IsHalted() == 1; }));
    EXPECT_EQ(VENTRIXARM_ReadReg(VENTRIXARM_ARM_REG_PC), 0x18u);
    EXPECT_EQ(VENTRIXARM_ReadReg(VENTRIXARM_ARM_REG_CPSR) & 0x1F, 0x12u);
    EXPECT_EQ(read32(ARM_IRQ_STATE_ADDR + ARM_IRQ_OFF_IRQS), 0u);
    VENTRIXARM_Close();
}

// --- ColdFire ---------------------------------------------------------------

TEST(ColdFireExceptions, TrapThroughVbrAndTimerInterrupt)
{
    PrivateSimulator sim("ColdFire.json", 50000007);
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    ASSERT_EQ(VENTRIXARM_WriteMem(0, sizeof k_cf_irq, k_cf_irq), static_cast<int>(sizeof k_cf_irq));
    ASSERT_EQ(VENTRIXARM_Reset(), 0);
    VENTRIXARM_Go();
    auto field = [](uint32_t offset) { return read32(CF_IRQ_STATE_ADDR + offset); };
    ASSERT_TRUE(waitUntil([&] { return field(CF_IRQ_OFF_IRQS) >= 20; }));
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    EXPECT_EQ(field(CF_IRQ_OFF_ROM_TRAPS), 1u);  // VBR 0: the table at 0
    EXPECT_EQ(field(CF_IRQ_OFF_TRAPS), 1u);      // after MOVEC: the table in SRAM
    EXPECT_EQ(field(CF_IRQ_OFF_TRAP_SUM), 42u);
    EXPECT_EQ(field(CF_IRQ_OFF_TRAP_PC), CF_IRQ_TRAP_AT + 2u);  // the instruction after the TRAP
    // Format 4 (the stack was aligned), vector 35, the SR before the trap.
    EXPECT_EQ(field(CF_IRQ_OFF_TRAP_FRAME) >> 16, 0x4000u | 35u << 2);
    EXPECT_EQ(field(CF_IRQ_OFF_TRAP_FRAME) & 0xFF00, 0x2700u);
    // The interrupt: vector 64 + 55, mask 0 before, level 6 inside.
    EXPECT_EQ(field(CF_IRQ_OFF_IRQ_FRAME) >> 16, 0x4000u | (64u + CF_IRQ_PIT_SOURCE) << 2);
    EXPECT_EQ(field(CF_IRQ_OFF_IRQ_FRAME) & 0x0700, 0u);
    EXPECT_EQ(field(CF_IRQ_OFF_IRQ_SR) & 0x0700, 0x0600u);
    EXPECT_GT(field(CF_IRQ_OFF_LOOPS), 0u);
    EXPECT_EQ(VENTRIXARM_ReadReg(17), CF_IRQ_VECTORS);  // VBR as the program set it
    VENTRIXARM_Close();
}

}  // namespace
}  // namespace ventrix::testing
