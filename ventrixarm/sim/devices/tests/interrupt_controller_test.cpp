// The interrupt controller models against their manuals: the PL190 VIC and
// the MCF5282 INTC, with their request inputs and their outputs to the core.
#include "InterruptProbe.h"
#include "devices/ColdFireIntc.h"
#include "devices/Pl190Vic.h"

#include <gtest/gtest.h>

namespace ventrix::sim::devices {
namespace {

constexpr uint32_t kIrqStatus = 0x000, kFiqStatus = 0x004, kRawIntr = 0x008, kIntSelect = 0x00C, kIntEnable = 0x010,
                   kIntEnClear = 0x014, kSoftInt = 0x018, kSoftIntClear = 0x01C, kVectAddr = 0x030,
                   kDefVectAddr = 0x034, kVectAddr0 = 0x100, kVectCntl0 = 0x200;

struct Vic {
    Vic() : vic(Endian::Little) { vic.connectProcessor(core); }
    bool irq() const { return core.lines[0]; }
    bool fiq() const { return core.lines[1]; }
    Pl190Vic vic;
    InterruptProbe core;
};

TEST(Pl190Vic, EnabledSourcesReachIrqOrFiqAsSelected)
{
    Vic v;
    v.vic.setInterruptLine(4, true);
    EXPECT_EQ(v.vic.read(kRawIntr, 4), 1u << 4);
    EXPECT_EQ(v.vic.read(kIrqStatus, 4), 0u);
    EXPECT_FALSE(v.irq());
    v.vic.write(kIntEnable, 4, 1u << 4 | 1u << 7);
    EXPECT_EQ(v.vic.read(kIntEnable, 4), 1u << 4 | 1u << 7);
    EXPECT_EQ(v.vic.read(kIrqStatus, 4), 1u << 4);
    EXPECT_TRUE(v.irq());
    v.vic.write(kIntSelect, 4, 1u << 4);  // now an FIQ
    EXPECT_FALSE(v.irq());
    EXPECT_TRUE(v.fiq());
    EXPECT_EQ(v.vic.read(kFiqStatus, 4), 1u << 4);
    v.vic.setInterruptLine(4, false);
    EXPECT_FALSE(v.fiq());
    v.vic.write(kSoftInt, 4, 1u << 7);  // software interrupt on an IRQ source
    EXPECT_TRUE(v.irq());
    EXPECT_EQ(v.vic.read(kRawIntr, 4), 1u << 7);
    v.vic.write(kSoftIntClear, 4, 1u << 7);
    EXPECT_FALSE(v.irq());
    v.vic.write(kIntEnClear, 4, 1u << 7);
    EXPECT_EQ(v.vic.read(kIntEnable, 4), 1u << 4);
}

TEST(Pl190Vic, VectorAddressAcknowledgesAndMasksUntilWritten)
{
    Vic v;
    v.vic.write(kDefVectAddr, 4, 0xD0);
    v.vic.write(kVectAddr0 + 4 * 0, 4, 0xA0);  // slot 0 serves line 8, slot 1 line 3
    v.vic.write(kVectCntl0 + 4 * 0, 4, 0x20 | 8);
    v.vic.write(kVectAddr0 + 4 * 1, 4, 0xA1);
    v.vic.write(kVectCntl0 + 4 * 1, 4, 0x20 | 3);
    v.vic.write(kIntEnable, 4, 1u << 3 | 1u << 8 | 1u << 10);
    EXPECT_EQ(v.vic.read(kVectAddr, 4), 0xD0u);  // nothing pending: the default vector
    v.vic.write(kVectAddr, 4, 0);
    v.vic.setInterruptLine(3, true);
    v.vic.setInterruptLine(10, true);  // not vectored: lowest priority
    ASSERT_TRUE(v.irq());
    EXPECT_EQ(v.vic.read(kVectAddr, 4), 0xA1u);
    EXPECT_FALSE(v.irq());            // slot 1 and below are masked while it is served
    v.vic.setInterruptLine(8, true);  // slot 0 is higher: it interrupts the handler
    EXPECT_TRUE(v.irq());
    EXPECT_EQ(v.vic.read(kVectAddr, 4), 0xA0u);
    EXPECT_FALSE(v.irq());
    v.vic.setInterruptLine(8, false);
    v.vic.write(kVectAddr, 4, 0);  // slot 0 ends
    EXPECT_FALSE(v.irq());         // slot 1 is still being served
    v.vic.setInterruptLine(3, false);
    v.vic.write(kVectAddr, 4, 0);  // slot 1 ends: the non-vectored source is next
    EXPECT_TRUE(v.irq());
    EXPECT_EQ(v.vic.read(kVectAddr, 4), 0xD0u);
    EXPECT_FALSE(v.irq());
    v.vic.write(kVectAddr, 4, 0);
    EXPECT_TRUE(v.irq());
    const uint32_t ids[] = {0x90, 0x11, 0x04, 0x00, 0x0D, 0xF0, 0x05, 0xB1};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(v.vic.read(0xFE0 + 4 * i, 4), ids[i]);
}

// MCF5282 INTC0 registers (byte offsets, big endian).
constexpr uint32_t kIprh = 0x00, kIprl = 0x04, kImrh = 0x08, kImrl = 0x0C, kIntfrcl = 0x14, kIrlr = 0x18,
                   kIacklpr = 0x19, kIcr0 = 0x40, kSwiack = 0xE0, kL1iack = 0xE4;

struct Intc {
    Intc() { intc.connectProcessor(core); }
    unsigned level() const
    {
        for (unsigned l = 7; l > 0; --l)
            if (core.lines[l])
                return l;
        return 0;
    }
    ColdFireIntc intc;
    InterruptProbe core;
};

TEST(ColdFireIntc, MaskedAfterResetThenRequestsTheHighestLevel)
{
    Intc c;
    EXPECT_EQ(c.intc.read(kImrh, 4), 0xFFFFFFFFu);
    EXPECT_EQ(c.intc.read(kImrl, 4), 0xFFFFFFFFu);
    c.intc.write(kIcr0 + 55, 1, 6 << 3 | 2);  // PIT0: level 6, priority 2
    c.intc.write(kIcr0 + 13, 1, 3 << 3);      // level 3
    c.intc.setInterruptLine(55, true);
    c.intc.setInterruptLine(13, true);
    EXPECT_EQ(c.intc.read(kIprh, 4), 1u << (55 - 32));
    EXPECT_EQ(c.intc.read(kIprl, 4), 1u << 13);
    EXPECT_EQ(c.level(), 0u);  // masked, MASKALL too
    c.intc.write(kImrh, 4, ~(1u << (55 - 32)));
    c.intc.write(kImrl, 4, ~(1u << 13));  // MASKALL still set
    EXPECT_EQ(c.level(), 0u);
    c.intc.write(kImrl, 4, ~(1u << 13 | 1u));
    EXPECT_EQ(c.level(), 6u);
    EXPECT_TRUE(c.core.lines[3]);
    EXPECT_EQ(c.intc.read(kIrlr, 1), 1u << 6 | 1u << 3);
    EXPECT_EQ(c.intc.acknowledgeInterrupt(6), 64 + 55);
    EXPECT_EQ(c.intc.read(kIacklpr, 1), 6u << 4 | 2u);
    EXPECT_EQ(c.intc.read(kSwiack, 1), 64u + 55);
    EXPECT_EQ(c.intc.read(kL1iack + 4 * 2, 1), 64u + 13);  // L3IACK
    EXPECT_EQ(c.intc.read(kL1iack, 1), 24u);               // L1IACK: spurious
    EXPECT_EQ(c.intc.acknowledgeInterrupt(5), 0);          // nothing at level 5
    c.intc.setInterruptLine(55, false);
    EXPECT_EQ(c.level(), 3u);
}

TEST(ColdFireIntc, PriorityWithinALevelAndForcedSources)
{
    Intc c;
    c.intc.write(kImrh, 4, 0);
    c.intc.write(kImrl, 4, 0);
    c.intc.write(kIcr0 + 20, 1, 4 << 3 | 1);
    c.intc.write(kIcr0 + 21, 1, 4 << 3 | 5);
    c.intc.write(kIntfrcl, 4, 1u << 20 | 1u << 21);  // forced by software
    EXPECT_EQ(c.level(), 4u);
    EXPECT_EQ(c.intc.acknowledgeInterrupt(4), 64 + 21);  // the higher priority within the level
    c.intc.write(kIntfrcl, 4, 1u << 20);
    EXPECT_EQ(c.intc.acknowledgeInterrupt(4), 64 + 20);
    c.intc.write(kIcr0 + 20, 1, 0);  // level 0 never requests
    EXPECT_EQ(c.level(), 0u);
    c.intc.reset();
    EXPECT_EQ(c.intc.read(kImrl, 4), 0xFFFFFFFFu);
    EXPECT_EQ(c.intc.read(kIntfrcl, 4), 0u);
}

}  // namespace
}  // namespace ventrix::sim::devices
