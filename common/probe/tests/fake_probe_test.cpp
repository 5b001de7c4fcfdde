// The fake probe where a fault of its own would let other tests pass wrongly.
#include "probe/testing/FakeProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Error texts collect in a function-local static because the handler is a captureless lambda that
// cannot reach the fixture.
std::vector<std::string>& reported()
{
    static std::vector<std::string> texts;
    return texts;
}

class FakeProbeTest : public testing::Test {
protected:
    FakeProbeTest()
    {
        // Cleared for each test so texts from an earlier test never show up in this one's checks.
        reported().clear();
        arm.SetErrorOutHandler([](const char* text) { reported().emplace_back(text); });
    }

    FakeProbe probe;
    // Declared after probe, so probe exists when its api is taken.
    const VentrixArm& arm = probe.api();
};

TEST_F(FakeProbeTest, AccessesAcrossRegionsAndGaps)
{
    probe.memory.addRam(0x1000, 0x10);
    probe.memory.addFlash(0x1010, 0x10);
    // This range overlaps the flash byte at 0x101F, so it throws.
    EXPECT_THROW(probe.memory.addRam(0x101F, 2), std::invalid_argument);

    const std::array<uint8_t, 8> ones{1, 1, 1, 1, 1, 1, 1, 1};
    // The call returns 8 even for the flash half, which the read below shows still at 0xFF.
    EXPECT_EQ(arm.WriteMem(0x100C, 8, ones.data()), 8);  // four bytes of RAM, four of flash
    std::array<uint8_t, 8> read{};
    EXPECT_EQ(arm.ReadMem(0x100C, 8, read.data()), 0);
    EXPECT_EQ(read, (std::array<uint8_t, 8>{1, 1, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(reported().empty());

    // Flash changes only behind the probe's back; the end of flash is a gap.
    probe.memory.load(0x101F, {0x5A});
    read.fill(0xEE);
    // 0x101E and 0x101F are flash and 0x1020 is a gap: the gap byte reads as 0, bytes past the
    // four requested stay 0xEE, and the call returns -1 and reports the failing address.
    EXPECT_EQ(arm.ReadMem(0x101E, 4, read.data()), -1);
    EXPECT_EQ(read, (std::array<uint8_t, 8>{0xFF, 0x5A, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(reported(), std::vector<std::string>{"Failed to read memory @ address 0x00001020"});
    EXPECT_EQ(arm.HasError(), 1);

    // Outside the regions a byte exists once written.
    EXPECT_FALSE(probe.memory.contains(0x2000));
    EXPECT_EQ(arm.WriteU8(0x2000, 7), 0);
    EXPECT_EQ(probe.memory.u8(0x2000), 7u);
    uint8_t status[2] = {9, 9};
    uint8_t bytes[2] = {};
    // Returns 1 since only 0x2000 exists; the status array marks 0x2000 readable and 0x2001 not.
    EXPECT_EQ(arm.ReadMemU8(0x2000, 2, bytes, status), 1);
    EXPECT_EQ(status[0], 0);
    EXPECT_NE(status[1], 0);
}

TEST_F(FakeProbeTest, ItemsFollowTheTargetByteOrder)
{
    probe.memory.addRam(0, 0x10);
    // Little-endian by default; SetEndian returns the previous mode, so 0 here and 1 when it is
    // set back at the end.
    EXPECT_EQ(arm.WriteU32(0, 0x11223344), 0);
    EXPECT_EQ(arm.SetEndian(1), 0);
    EXPECT_EQ(arm.WriteU32(4, 0x11223344), 0);
    EXPECT_EQ(arm.WriteU16(8, 0xAABB), 0);
    // loadU32 also follows the current byte order, giving 1 2 3 4 under big-endian.
    probe.memory.loadU32(12, 0x01020304);

    std::array<uint8_t, 16> bytes{};
    ASSERT_EQ(arm.ReadMem(0, 16, bytes.data()), 0);
    EXPECT_EQ(bytes,
              (std::array<uint8_t, 16>{0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0, 0, 1, 2, 3, 4}));

    uint32_t words[2] = {};
    EXPECT_EQ(arm.ReadMemU32(0, 2, words, nullptr), 2);
    EXPECT_EQ(words[0], 0x44332211u);
    EXPECT_EQ(words[1], 0x11223344u);
    uint16_t half = 0;
    EXPECT_EQ(arm.ReadMemU16(8, 1, &half, nullptr), 1);
    EXPECT_EQ(half, 0xAABB);
    EXPECT_EQ(arm.SetEndian(0), 1);
    EXPECT_EQ(probe.memory.u32(4), 0x44332211u);
}

TEST_F(FakeProbeTest, ScriptedResultsAndFailures)
{
    probe.memory.addRam(0, 4);
    uint8_t byte = 0;
    // Only the second ReadMem fails with -1 and reports its text; the third succeeds again, and
    // all three are counted.
    probe.script.ReadMem.failsOnCall(2, -1, "Probe lost");
    EXPECT_EQ(arm.ReadMem(0, 1, &byte), 0);
    EXPECT_EQ(arm.HasError(), 0);
    EXPECT_EQ(arm.ReadMem(0, 1, &byte), -1);
    EXPECT_EQ(reported(), std::vector<std::string>{"Probe lost"});
    EXPECT_EQ(arm.HasError(), 1);
    EXPECT_EQ(arm.ReadMem(0, 1, &byte), 0);
    EXPECT_EQ(probe.script.ReadMem.calls(), 3u);

    probe.script.MeasureCPUSpeed.returns(48000000);
    EXPECT_EQ(arm.MeasureCPUSpeed(0, 0), 48000000);
    probe.script.Close.fails("Close failed");
    arm.Close();
    EXPECT_EQ(reported().back(), "Close failed");

    // An open installs its handler before it fails, so the failure reaches it.
    probe.script.OpenEx.fails("No probe", "No probe on USB 0");
    // The old handler is removed so the failure text can only arrive through the one OpenEx
    // installs.
    arm.SetErrorOutHandler(nullptr);
    EXPECT_STREQ(arm.OpenEx(nullptr, [](const char* text) { reported().emplace_back(text); }), "No probe");
    EXPECT_EQ(reported().back(), "No probe on USB 0");

    probe.script.ReadReg.does([](int index) { return static_cast<uint32_t>(index) * 2; });
    EXPECT_EQ(arm.ReadReg(3), 6u);
    // reset drops the replacement, so reads come from probe.regs again; an index past the last
    // register returns 0 and reports it.
    probe.script.ReadReg.reset();
    probe.regs[3] = 0x33;
    EXPECT_EQ(arm.ReadReg(3), 0x33u);
    EXPECT_EQ(arm.ReadReg(VENTRIXARM_ARM_NUM_REGS), 0u);
    EXPECT_EQ(reported().back(), "Could not read register 37");
}

TEST_F(FakeProbeTest, RecordKeepsValuesAndTextsAndCountsPolls)
{
    char reply[8];
    arm.ExecCommand("SetAllowRemoteRead = 1", reply, sizeof reply);
    arm.SetLogFile(nullptr);
    arm.SelectIP("", 0);
    arm.IsHalted();
    arm.IsHalted();
    // IsHalted polls are counted but not recorded; the fixture's SetErrorOutHandler appears with
    // no arguments and ExecCommand with its text and buffer size.
    EXPECT_EQ(probe.calls(), (std::vector<ProbeCall>{{"SetErrorOutHandler", {}},
                                                     {"ExecCommand", {"SetAllowRemoteRead = 1", 8}},
                                                     {"SetLogFile", {nullptr}},
                                                     {"SelectIP", {"", 0}}}));
    EXPECT_EQ(probe.script.IsHalted.calls(), 2u);
    arm.WriteReg(VENTRIXARM_ARM_REG_CPSR, 0xD3);
    EXPECT_TRUE(probe.called("WriteReg", {VENTRIXARM_ARM_REG_CPSR, 0xD3}));
    // called matches a leading part of the recorded arguments, and a null argument does not match
    // an empty string.
    EXPECT_TRUE(probe.called("ExecCommand", {"SetAllowRemoteRead = 1"}));
    EXPECT_FALSE(probe.called("ExecCommand", {"SetAllowRemoteRead = 0"}));
    EXPECT_FALSE(probe.called("SetLogFile", {""}));
    EXPECT_EQ(testing::PrintToString(ProbeCall{"WriteReg", {8, 0xD3, -1}}), "WriteReg(8, 0xD3, -1)");
}

TEST_F(FakeProbeTest, StartedCodeRunsItsEffectAndHaltsAfterThePolls)
{
    int runs = 0;
    probe.onRun = [&] { ++runs; };
    // Two polls after the start answer 0 and the third 1; onRun runs once per start.
    probe.haltAfterPolls = 2;
    arm.GoIntDis();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(arm.IsHalted(), 0);
    EXPECT_EQ(arm.IsHalted(), 0);
    EXPECT_EQ(arm.IsHalted(), 1);

    // A breakpoint at the PC stops GoEx before anything runs unless it is stepped over.
    probe.regs[VENTRIXARM_ARM_REG_PC] = 0x100;
    ASSERT_GT(arm.SetBPEx(0x100, VENTRIXARM_BP_MODE_ARM), 0);
    arm.GoEx(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(arm.IsHalted(), 1);
    arm.GoEx(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, VENTRIXARM_GO_FLAG_OVERSTEP_BP);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(arm.IsHalted(), 0);
}

}  // namespace
