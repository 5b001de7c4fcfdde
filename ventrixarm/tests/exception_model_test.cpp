// The Cortex-M exception state and SysTick on their own, against the
// architecture's rules (ARMv7-M ARM B1.5.4, B3.3; ARMv6-M ARM B1.5.4, B3.3).
#include "core/Nvic.h"
#include "core/SysTick.h"

#include <gtest/gtest.h>

namespace ventrix::sim {
namespace {

TEST(Nvic, ExecutionPriorityFromActiveExceptionsAndMasks)
{
    Nvic v7(true, 64, 3);  // priority fields keep bits 7:5
    v7.setPriorityField(Nvic::kFirstIrq + 1, 0x7F);
    EXPECT_EQ(v7.priorityField(Nvic::kFirstIrq + 1), 0x60);
    EXPECT_EQ(v7.executionPriority(false, 0, false), Nvic::kNoPriority);
    v7.acknowledge(Nvic::kFirstIrq + 1);
    EXPECT_EQ(v7.executionPriority(false, 0, false), 0x60);
    EXPECT_EQ(v7.executionPriority(false, 0x40, false), 0x40);  // BASEPRI boosts
    EXPECT_EQ(v7.executionPriority(false, 0x80, false), 0x60);  // but never lowers
    EXPECT_EQ(v7.executionPriority(true, 0, false), 0);
    EXPECT_EQ(v7.executionPriority(true, 0, true), -1);
    v7.acknowledge(Nvic::kHardFault);
    EXPECT_EQ(v7.executionPriority(false, 0, false), -1);
    // PRIGROUP 6: the group priority is bit 7 only, so 0x60 groups with 0x00.
    v7.setPriorityGroup(6);
    v7.setActive(Nvic::kHardFault, false);
    EXPECT_EQ(v7.executionPriority(false, 0, false), 0x00);
    Nvic v6(false, 32, 8);  // ARMv6-M: 2 bits, no grouping, BASEPRI and FAULTMASK absent
    v6.setPriorityField(Nvic::kSysTick, 0xFF);
    EXPECT_EQ(v6.priorityField(Nvic::kSysTick), 0xC0);
    v6.setPriorityGroup(6);
    EXPECT_EQ(v6.groupPriority(0x40), 0x40);
    EXPECT_FALSE(v6.exists(Nvic::kBusFault));
    EXPECT_EQ(v6.executionPriority(false, 0x40, true), Nvic::kNoPriority);
}

TEST(Nvic, TakesTheHighestPriorityThenTheLowestNumber)
{
    Nvic v(true, 64, 3);
    const int a = Nvic::kFirstIrq + 5, b = Nvic::kFirstIrq + 2;
    for (int n : {a, b}) {
        v.setEnabled(n, true);
        v.setPriorityField(n, 0x80);
        v.setPending(n, true);
    }
    v.setPriorityField(Nvic::kPendSv, 0xE0);
    v.setPending(Nvic::kPendSv, true);
    EXPECT_EQ(v.exceptionToTake(Nvic::kNoPriority, false), b);
    EXPECT_EQ(v.exceptionToTake(0x80, false), 0);              // equal priority does not preempt
    EXPECT_EQ(v.exceptionToTake(Nvic::kNoPriority, true), 0);  // C_MASKINTS
    v.setPriorityField(a, 0x20);
    EXPECT_EQ(v.exceptionToTake(0x80, false), a);
    v.setEnabled(a, false);  // disabled: stays pending, not taken
    EXPECT_EQ(v.exceptionToTake(0x80, false), 0);
    EXPECT_TRUE(v.pending(a));
    v.setPending(Nvic::kNmi, true);  // NMI is always enabled and preempts HardFault
    EXPECT_EQ(v.exceptionToTake(-1, true), Nvic::kNmi);
}

TEST(Nvic, LevelSensitiveLinesPendAgainWhileAsserted)
{
    Nvic v(true, 64, 3);
    const int irq = Nvic::kFirstIrq + 7;
    v.setLine(7, true);
    EXPECT_TRUE(v.pending(irq));
    v.acknowledge(irq);
    EXPECT_FALSE(v.pending(irq));
    EXPECT_TRUE(v.active(irq));
    v.setActive(irq, false);  // the handler returns with the line still asserted
    EXPECT_TRUE(v.pending(irq));
    v.setPending(irq, false);  // clearing does not stick while it is asserted
    EXPECT_TRUE(v.pending(irq));
    v.setLine(7, false);
    v.setPending(irq, false);
    EXPECT_FALSE(v.pending(irq));
    v.reset();
    EXPECT_FALSE(v.enabled(irq));
    EXPECT_TRUE(v.enabled(Nvic::kSvCall));
    EXPECT_FALSE(v.enabled(Nvic::kUsageFault));  // until SHCSR enables it
}

TEST(SysTick, CountsDownFromTheReloadValueOnCoreCycles)
{
    SysTick t;
    EXPECT_EQ(t.readCsr(false), SysTick::kCsrClkSource);
    t.writeRvr(100, 9);
    t.writeCvr(100);
    t.update(100);
    t.writeCsr(100, SysTick::kCsrEnable | SysTick::kCsrTickInt);
    EXPECT_EQ(t.readCvr(101), 9u);  // 0 reloads on the next cycle
    EXPECT_EQ(t.nextInterrupt(), 110u);
    EXPECT_FALSE(t.update(109));
    EXPECT_EQ(t.readCvr(109), 1u);
    EXPECT_TRUE(t.update(110));
    EXPECT_EQ(t.readCvr(110), 0u);
    EXPECT_EQ(t.nextInterrupt(), 120u);  // every RVR + 1 cycles
    EXPECT_TRUE(t.update(135));          // two in one step pend it once
    EXPECT_EQ(t.readCvr(135), 5u);
    EXPECT_NE(t.readCsr(false) & SysTick::kCsrCountFlag, 0u);  // a debugger read keeps COUNTFLAG
    EXPECT_NE(t.readCsr(true) & SysTick::kCsrCountFlag, 0u);   // software's read clears it
    EXPECT_EQ(t.readCsr(true) & SysTick::kCsrCountFlag, 0u);
    // A new reload value takes effect at the next reload.
    t.writeRvr(135, 99);
    EXPECT_TRUE(t.update(140));
    EXPECT_EQ(t.readCvr(141), 99u);
    // Disabled, the counter stands still; without TICKINT only COUNTFLAG is set.
    t.writeCsr(150, 0);
    EXPECT_EQ(t.readCvr(1000), 90u);
    EXPECT_EQ(t.nextInterrupt(), SysTick::kNever);
    t.writeCsr(1000, SysTick::kCsrEnable);
    EXPECT_FALSE(t.update(1090));
    EXPECT_NE(t.readCsr(true) & SysTick::kCsrCountFlag, 0u);
    EXPECT_EQ(t.nextInterrupt(), SysTick::kNever);
    // A reload value of 0 stops it at its next wrap.
    t.writeRvr(1090, 0);
    t.update(5000);
    EXPECT_EQ(t.readCvr(5000), 0u);
    EXPECT_FALSE(t.update(9000));
}

}  // namespace
}  // namespace ventrix::sim
