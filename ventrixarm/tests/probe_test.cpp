// Probe services: speed, supply voltage, clock measurement, file store,
// commands and injected faults.

#include "SimTest.h"

#include <cstdio>
#include <cstring>

namespace ventrix::testing {
namespace {

// Runs a command through the probe library into a 256-byte reply and checks the return code
// against expect (0 by default, -1 where a command must be refused). It returns the reply text for
// comparison, and a failed check prints both the command and the reply.
std::string exec(const std::string& cmd, int expect = 0)
{
    char reply[256];
    EXPECT_EQ(VENTRIXARM_ExecCommand(cmd.c_str(), reply, sizeof reply), expect) << cmd << ": " << reply;
    return reply;
}

class ProbeTest : public SimTest {
protected:
    void SetUp() override { openBoard("Default.json"); }
};

TEST_F(ProbeTest, SpeedsAndAdaptiveClocking)
{
    VENTRIXARM_SetSpeed(4000);
    EXPECT_EQ(VENTRIXARM_GetSpeed(), 4000);
    // On this board the maximum speed is 12000. The check at the end of this test shows the unit
    // is kHz: BaseFreq / MinDiv gives 12000000 Hz.
    VENTRIXARM_SetMaxSpeed();
    EXPECT_EQ(VENTRIXARM_GetSpeed(), 12000);
    VENTRIXARM_SetSpeed(0xFFFF);  // no RTCK on this board: the speed stays
    EXPECT_EQ(VENTRIXARM_GetSpeed(), 12000);
    VENTRIXARM_SPEED_INFO info{};
    info.SizeOfStruct = sizeof info;
    VENTRIXARM_GetSpeedInfo(&info);
    // Pins the layout at compile time (12 bytes, SupportAdaptive at offset 10), so a change to the
    // struct fails the build instead of reading the wrong bytes.
    static_assert(sizeof(VENTRIXARM_SPEED_INFO) == 12 && offsetof(VENTRIXARM_SPEED_INFO, SupportAdaptive) == 10);
    EXPECT_EQ(info.SupportAdaptive, 0);
    EXPECT_EQ(info.BaseFreq / info.MinDiv, 12000000u);
}

TEST(ProbeAdaptive, Arm7BoardOffersAdaptiveClocking)
{
    // Starts its own simulator with the ARM7TDMI board; Open returns nullptr on success. Unlike
    // the default board, this one keeps 0xFFFF as its speed.
    PrivateSimulator sim("ARM7TDMI.json");
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    VENTRIXARM_SetSpeed(0xFFFF);
    EXPECT_EQ(VENTRIXARM_GetSpeed(), 0xFFFF);
    VENTRIXARM_SPEED_INFO info{};
    info.SizeOfStruct = sizeof info;
    VENTRIXARM_GetSpeedInfo(&info);
    EXPECT_EQ(info.SupportAdaptive, 1);
    VENTRIXARM_Close();
}

TEST_F(ProbeTest, SupplyVoltageIsABoardValueThatTestsChange)
{
    VENTRIXARM_HW_STATUS st{};
    ASSERT_EQ(VENTRIXARM_GetHWStatus(&st), 0);
    uint32_t firstWord;
    // Checks the supply value through the raw first word of the struct as well as by field name.
    std::memcpy(&firstWord, &st, 4);
    EXPECT_EQ(firstWord & 0xFFFF, 3300u);
    exec("SimVoltage = 1000");
    ASSERT_EQ(VENTRIXARM_GetHWStatus(&st), 0);
    EXPECT_EQ(st.VTarget, 1000);
    // At 1000 the target counts as disconnected and memory reads fail with -1. Restoring 3300
    // brings both back.
    EXPECT_EQ(VENTRIXARM_IsConnected(), 0);
    uint8_t b;
    EXPECT_EQ(VENTRIXARM_ReadMem(0x20000000, 1, &b), -1);
    exec("SimVoltage = 3300");
    EXPECT_NE(VENTRIXARM_IsConnected(), 0);
    EXPECT_EQ(VENTRIXARM_ReadMem(0x20000000, 1, &b), 0);
    exec("SimVoltage = lots", -1);
}

TEST_F(ProbeTest, ClockMeasurementRunsInTargetRam)
{
    uint32_t before = 0x5A5A5A5A;
    ASSERT_EQ(VENTRIXARM_WriteU32(0x20000100, before), 0);
    // The measurement uses target RAM at the given address. The word planted beforehand shows the
    // RAM is put back once it is done.
    EXPECT_EQ(VENTRIXARM_MeasureCPUSpeed(0x20000100, 1), 72000000);
    uint32_t after = 0;
    ASSERT_EQ(VENTRIXARM_ReadMemU32(0x20000100, 1, &after, nullptr), 1);
    EXPECT_EQ(after, before);                                 // RAM restored
    EXPECT_LT(VENTRIXARM_MeasureCPUSpeed(0x60000000, 1), 0);  // no RAM there
}

TEST_F(ProbeTest, FileStoreIsWrittenInPiecesAndObservable)
{
    const std::string name = "Dravik.dat";
    VENTRIXARM_EMU_FILE_Delete(name.c_str());
    // Writing zero bytes at offset 10 grows the file to 10 bytes. The two writes of 5 bytes that
    // follow then fill it.
    ASSERT_EQ(VENTRIXARM_EMU_FILE_Write(name.c_str(), nullptr, 10, 0), 0);
    EXPECT_EQ(VENTRIXARM_EMU_FILE_GetSize(name.c_str()), 10);
    ASSERT_EQ(VENTRIXARM_EMU_FILE_Write(name.c_str(), reinterpret_cast<const uint8_t*>("hello"), 0, 5), 5);
    ASSERT_EQ(VENTRIXARM_EMU_FILE_Write(name.c_str(), reinterpret_cast<const uint8_t*>("world"), 5, 5), 5);
    auto path = sim_->stateDir() / "50000001" / "files" / name;
    char content[16] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Asking for 16 bytes and getting 10 shows the file holds the two writes and nothing more. The
    // zeroed buffer terminates the string for the comparison.
    EXPECT_EQ(std::fread(content, 1, sizeof content, f), 10u);
    std::fclose(f);
    EXPECT_STREQ(content, "helloworld");
    uint8_t back[10];
    EXPECT_EQ(VENTRIXARM_EMU_FILE_Read(name.c_str(), back, 0, 10), 10);
    EXPECT_EQ(VENTRIXARM_EMU_FILE_Delete(name.c_str()), 0);
    // A second delete of a missing file returns 1, not 0.
    EXPECT_EQ(VENTRIXARM_EMU_FILE_Delete(name.c_str()), 1);
    EXPECT_EQ(VENTRIXARM_EMU_FILE_GetSize(name.c_str()), -1);
    // Names with a separator, a parent reference or no characters are refused with -1.
    for (const char* bad : {"../escape", "a/b", "", ".."})
        EXPECT_EQ(VENTRIXARM_EMU_FILE_Write(bad, reinterpret_cast<const uint8_t*>("x"), 0, 1), -1) << bad;
}

TEST_F(ProbeTest, CommandsOfTheToolsAndOfTheSimulation)
{
    for (const char* cmd :
         {"SetAllowFailOnOpen = 1", "SetCheckModeAfterRead = 0", "SetAllowRemoteRead = 1", "SetAllowRemoteWrite = 0",
          "Device = STM32F103RB", "EnableFlashDL", "DisableFlashDL", "EnableFlashBPs", "DisableFlashBPs",
          "CPUClockFreq = 72000000", "SetReadClocks = 2", "SetWriteClocks = 3", "SetAllowSimulation 1", "ClrAllBPs"})
        exec(cmd);
    // SimSetting reads back the device set by the command list above.
    EXPECT_EQ(exec("SimSetting device"), "STM32F103RB");
    EXPECT_NE(exec("NoSuchCommand", -1).find("Unknown command"), std::string::npos);
    VENTRIXARM_INDICATOR_CTRL leds[2] = {{0, 1, 0, 80, 80}, {3, 1, 1, 0, 0}};
    ASSERT_EQ(VENTRIXARM_INDICATORS_SetState(2, leds), 0);
    EXPECT_EQ(exec("SimIndicator 0"), "blink 80 80");
    EXPECT_EQ(exec("SimIndicator 3"), "on");
    // Indicator 1 was never set, so it reports auto.
    EXPECT_EQ(exec("SimIndicator 1"), "auto");
}

TEST_F(ProbeTest, InjectedFaultsAreSeenThroughTheApi)
{
    // RAM smaller than the region: its addresses wrap onto the 4 KB fitted,
    // for the probe and the core alike; a transfer may span the wrap.
    EXPECT_NE(exec("SimFault RamSize sram 0x1800", -1), "");
    exec("SimFault RamSize sram 0x1000");
    const uint8_t across[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // 0x20001FFC wraps to offset 0xFFC. The first four bytes land at 0x20000FFC, and the last four
    // wrap around to 0x20000000.
    ASSERT_EQ(VENTRIXARM_WriteMem(0x20001FFC, 8, across), 8);
    EXPECT_EQ(read32(0x20000FFC), 0x04030201u);
    EXPECT_EQ(read32(0x20000000), 0x08070605u);
    ASSERT_EQ(VENTRIXARM_WriteU32(0x20000000, 0xE7FEE7FE), 0);  // b .
    EXPECT_EQ(read32(0x20001000), 0xE7FEE7FEu);
    EXPECT_EQ(read32(0x20003000), 0xE7FEE7FEu);
    // A core that will not halt, running from an alias of the fitted RAM.
    ASSERT_EQ(VENTRIXARM_WriteReg(15, 0x20002000), 0);
    exec("SimFault NoHalt 1");
    VENTRIXARM_Go();
    EXPECT_EQ(VENTRIXARM_Halt(), -1);
    EXPECT_EQ(VENTRIXARM_IsHalted(), 0);
    exec("SimFault NoHalt 0");
    EXPECT_EQ(VENTRIXARM_Halt(), 0);
    // After the halt, the PC is still inside the 4 KB page of the alias it ran from.
    EXPECT_EQ(VENTRIXARM_ReadReg(15) & ~0xFFFu, 0x20002000u);
    // A probe that disappears.
    exec("SimFault ProbeGone 300");
    // Cleared so that the first entry comes from this failed read.
    gErrors.clear();
    uint8_t b;
    EXPECT_EQ(VENTRIXARM_ReadMem(0x20000000, 1, &b), -1);
    ASSERT_FALSE(gErrors.empty());
    EXPECT_NE(gErrors[0].find("not responding"), std::string::npos);
    EXPECT_EQ(VENTRIXARM_EMU_IsConnected(), 0);
    // While the probe is gone, Open reports an error text.
    EXPECT_NE(VENTRIXARM_Open(), nullptr);
    // The probe comes back after 300 ms.
    const char* reopened = "not tried";
    // Retries every 20 ms for up to 500 rounds (10 s), stopping once Open succeeds.
    for (int round = 0; round < 500 && reopened != nullptr; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reopened = VENTRIXARM_Open();
    }
    EXPECT_EQ(reopened, nullptr);
    // An unknown fault name is refused with -1.
    exec("SimFault Unknown", -1);
}

}  // namespace
}  // namespace ventrix::testing
