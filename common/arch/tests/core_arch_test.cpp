/*
 * Checks the core kind of each family number and the state text of sample CPSR values under both
 * separators. It also checks the register index of R0, R7, R8, R12, R13, R14 and PC in each of the
 * seven modes, against the probe library numbering listed above the last test.
 */
#include "arch/CoreArch.h"

#include <gtest/gtest.h>

TEST(CoreArch, KindOfEachFamily)
{
    // Family 0 counts as ARM next to the ARM7, ARM9 and ARM11 numbers.
    for (const int family : {0, 7, 9, 11})
        EXPECT_EQ(ARCH_CoreKind(family), CoreKind::Arm) << family;
    for (const int family : {1, 3, 6})
        EXPECT_EQ(ARCH_CoreKind(family), CoreKind::CortexM) << family;
    EXPECT_EQ(ARCH_CoreKind(2), CoreKind::ColdFire);
    // -1, the value for no open device, lands in Other along with family numbers no case lists.
    for (const int family : {-1, 4, 5, 10})
        EXPECT_EQ(ARCH_CoreKind(family), CoreKind::Other) << family;
}

TEST(CoreArch, ModeTexts)
{
    const struct {
        uint32_t cpsr;
        const char* flashProgrammer;  // flags behind ", "
        const char* gdbServer;        // flags behind " "
    } cases[] = {
        {0x10, "User mode, ARM", "User mode, ARM"},
        {0x3F, "System mode, THUMB", "System mode, THUMB"},
        {0xFF, "System mode, THUMB, FIQ dis., IRQ dis.", "System mode, THUMB FIQ dis. IRQ dis."},
        {0x51, "FIQ mode, ARM, FIQ dis.", "FIQ mode, ARM FIQ dis."},
        {0x92, "IRQ mode, ARM, IRQ dis.", "IRQ mode, ARM IRQ dis."},
        {0x13, "SVC mode, ARM", "SVC mode, ARM"},
        {0x17, "ABORT mode, ARM", "ABORT mode, ARM"},
        {0x1B, "UNDEF mode, ARM", "UNDEF mode, ARM"},
        {0x1C, "Unknown mode, ARM", "Unknown mode, ARM"},
        {0x03, "Unknown mode, ARM", "Unknown mode, ARM"},  // bit 4 clear
    };
    // Both texts share the mode and ARM/THUMB part; they differ only in what precedes each
    // interrupt flag.
    for (const auto& c : cases) {
        EXPECT_EQ(ARCH_ArmStateText(c.cpsr, ", "), c.flashProgrammer) << std::hex << c.cpsr;
        EXPECT_EQ(ARCH_ArmStateText(c.cpsr, " "), c.gdbServer) << std::hex << c.cpsr;
    }
}

// The probe library numbers the registers R0-R7, CPSR 8, PC 9, user R8-R14
// 10-16, then SPSR, (R8-R12,) R13 and R14 of FIQ 17-24, SVC 25-27, ABT
// 28-30, IRQ 31-33 and UND 34-36.
TEST(CoreArch, ArmRegisterIndexFollowsTheMode)
{
    // Each row gives the expected index of R8, R12, R13 and R14 in that mode; R0-R7 and PC are the
    // same in every row.
    const struct {
        uint32_t mode;
        int r8, r12, r13, r14;
    } banks[] = {
        {0x10, 10, 14, 15, 16}, {0x1F, 10, 14, 15, 16}, {0x11, 18, 22, 23, 24}, {0x13, 10, 14, 26, 27},
        {0x17, 10, 14, 29, 30}, {0x12, 10, 14, 32, 33}, {0x1B, 10, 14, 35, 36},
    };
    for (const auto& b : banks) {
        // Labels any failure inside the loop with the mode being checked.
        SCOPED_TRACE(b.mode);
        EXPECT_EQ(ARCH_ArmRegisterIndex(b.mode, 0), 0);
        EXPECT_EQ(ARCH_ArmRegisterIndex(b.mode, 7), 7);
        EXPECT_EQ(ARCH_ArmRegisterIndex(b.mode, 8), b.r8);
        EXPECT_EQ(ARCH_ArmRegisterIndex(b.mode, 12), b.r12);
        EXPECT_EQ(ARCH_ArmRegisterIndex(b.mode, 13), b.r13);
        EXPECT_EQ(ARCH_ArmRegisterIndex(b.mode, 14), b.r14);
        // Or-ing 0xC0 sets both interrupt-disable bits, which the mask removes, so PC stays 9 in
        // every mode.
        EXPECT_EQ(ARCH_ArmRegisterIndex(b.mode | 0xC0, 15), 9);  // only the mode bits count
    }
    // 0x14 has bit 4 set but names no mode, so it falls to the default case.
    EXPECT_EQ(ARCH_ArmRegisterIndex(0x14, 13), -1);  // no such mode
    // n = 16 is refused before the mode is looked at, even for a valid mode.
    EXPECT_EQ(ARCH_ArmRegisterIndex(0x13, 16), -1);
}
