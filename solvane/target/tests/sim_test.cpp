// The target layer against simulated boards, through the probe library bound
// at run time.
#include "TargetTest.h"

#include "frame/Status.h"
#include "target/ScanChain.h"
#include "ventrixarm/PrivateSimulator.h"

#include <memory>

namespace {

using ventrix::testing::PrivateSimulator;

class SimTargetTest : public TargetTest {
protected:
    void SetUp() override
    {
        TargetTest::SetUp();
        PROBE_SetLibraryPath((PrivateSimulator::programDir() / "libVentrixARM.so").c_str());
        TARGET_UseApi(nullptr);
    }

    void TearDown() override
    {
        TargetTest::TearDown();
        sim.reset();
        PROBE_SetLibraryPath(nullptr);
    }

    void StartBoard(const char* board, uint32_t core, uint32_t ram)
    {
        sim = std::make_unique<PrivateSimulator>(board);
        ASSERT_TRUE(sim->running());
        ProjectConnection connection = PROJECT_GetConnection();
        connection.UseMaxSpeed0 = connection.UseMaxSpeed1 = 1;
        PROJECT_SetConnection(connection);
        ProjectCPU cpu = PROJECT_GetCPU();
        cpu.Core = core;
        cpu.NumInitSteps = 0;
        cpu.UseRAM = 1;
        cpu.RAMAddr = ram;
        cpu.RAMSize = 0x4000;
        cpu.EndianMode = core == VENTRIXARM_CORE_COLDFIRE ? 1 : 0;
        PROJECT_SetCPU(cpu);
        ProjectFlash flash = PROJECT_GetFlash();
        flash.DeviceIndex = FLASHLIST_FindByName("NOR16");
        flash.CheckId = 0;
        PROJECT_SetFlash(flash);
    }

    // Thumb or ColdFire code: 16-bit items in the target's byte order.
    static void Load(uint32_t address, std::initializer_list<uint16_t> items, bool bigEndian = false)
    {
        std::vector<uint8_t> bytes;
        for (uint16_t item : items) {
            const uint8_t low = static_cast<uint8_t>(item), high = static_cast<uint8_t>(item >> 8);
            bytes.push_back(bigEndian ? high : low);
            bytes.push_back(bigEndian ? low : high);
        }
        ASSERT_GE(TARGET_Api().WriteMem(address, static_cast<uint32_t>(bytes.size()), bytes.data()), 0);
    }

    std::unique_ptr<PrivateSimulator> sim;
};

TEST_F(SimTargetTest, Arm7BoardConnectsAndRunsARoutine)
{
    constexpr uint32_t ram = 0x00200000;
    constexpr uint32_t code = 413200;  // ARM7/ARM9, algorithm 4: stopped by a breakpoint on base
    StartBoard("ARM7TDMI.json", VENTRIXARM_CORE_ARM7TDMI, ram);
    ProjectCPU cpu = PROJECT_GetCPU();
    cpu.CheckCoreID = 1;
    cpu.CoreID = 0x3F0F0F0F;
    PROJECT_SetCPU(cpu);
    ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
    EXPECT_TRUE(Logged("Ventrix found 1 JTAG device. Core ID: 0x3F0F0F0F (ARM7)")) << LOG_GetText();
    EXPECT_EQ(STATUS_GetText(1), "Connected");
    EXPECT_EQ(STATUS_GetText(2), "Core Id: 0x3F0F0F0F");

    // Thumb: base holds the stop; the routine sets R0 and branches back to base.
    Load(ram, {0x46C0});
    Load(ram + 0x10, {0x202A, 0xE7F5});  // movs r0, #42; b base
    ASSERT_EQ(TARGET_RunCode(code, ram, 0x10, 0x1000, 2000, "programming"), 0) << testing::PrintToString(errors());
    EXPECT_EQ(TARGET_ReadReg(code, 0), 42u);

    // With the image-range flag (algorithm 1) a fetch outside the image's
    // first 2 KB stops the core: the routine ends by a branch to base - 2.
    Load(ram + 0x40, {0x202B, 0xE7DC});  // movs r0, #43; b base - 2
    ASSERT_EQ(TARGET_RunCode(111600, ram, 0x40, 0x1000, 2000, "programming"), 0) << testing::PrintToString(errors());
    EXPECT_EQ(TARGET_ReadReg(111600, 0), 43u);

    // A read from unmapped memory is a data abort, caught at its vector.
    errors().clear();
    Load(ram + 0x30, {0x6808, 0xE7E4});  // ldr r0, [r1]; b base
    TARGET_WriteReg(code, 1, 0xC0000000);
    EXPECT_EQ(TARGET_RunCode(code, ram, 0x30, 0x1000, 2000, "reading device description"), -1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with("Data abort occurred while reading device description.\n")) << errors()[0];
    EXPECT_NE(errors()[0].find("(ABORT mode, ARM, FIQ dis., IRQ dis.)"), std::string::npos) << errors()[0];

    // A routine that never returns runs into the time-out; the core is halted again.
    errors().clear();
    Load(ram + 0x20, {0xE7FE});  // b .
    EXPECT_EQ(TARGET_RunCode(code, ram, 0x20, 0x1000, 50, "erasing chip"), -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"Timeout while erasing chip, core does not stop"});
    EXPECT_GT(TARGET_Api().IsHalted(), 0);
}

TEST_F(SimTargetTest, Arm9BoardWithAnEtbInTheChain)
{
    StartBoard("ARM926.json", VENTRIXARM_CORE_ARM926EJ_S, 0x00300000);
    ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
    EXPECT_TRUE(Logged("Ventrix found 2 JTAG devices. Core ID: 0x0792603F (ARM9)")) << LOG_GetText();
    EXPECT_EQ(STATUS_GetText(2), "Core Id: 0x0792603F");

    DetectedChain chain;
    ASSERT_EQ(TARGET_DetectChain(chain), 0);
    EXPECT_EQ(chain.TAP_Number, 1u);
    EXPECT_EQ(chain.IRLen, 4u);
    EXPECT_EQ(chain.devices, (std::vector<JtagDevice>{{"ARM ETB", 0x2B900F0F, 4}, {"ARM926EJ-S Core", 0x0792603F, 4}}));
    EXPECT_TRUE(TARGET_IsConnected());
}

TEST_F(SimTargetTest, DisableMmuOnAnArm9Board)
{
    constexpr uint32_t ram = 0x00300000;
    StartBoard("ARM926.json", VENTRIXARM_CORE_ARM926EJ_S, ram);
    ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
    uint32_t control = 0;
    ASSERT_EQ(TARGET_Api().CP15_ReadEx(1, 0, 0, 0, &control), 0);
    ASSERT_EQ(TARGET_Api().CP15_WriteEx(1, 0, 0, 0, control | 4), 0);  // data cache on
    EXPECT_EQ(DisableMMU(), nullptr);
    ASSERT_EQ(TARGET_Api().CP15_ReadEx(1, 0, 0, 0, &control), 0);
    EXPECT_EQ(control & 5, 0u);
    EXPECT_EQ(TARGET_Api().ReadReg(VENTRIXARM_ARM_REG_PC), ram + 12);
    // The breakpoint unit it used goes with the connection.
    EXPECT_NE(TARGET_Api().ReadICEReg(VENTRIXARM_ICE_WP0_CTRL) & 0x100, 0u);
    TARGET_Disconnect();
    ASSERT_TRUE(TARGET_OpenProbe());
    EXPECT_EQ(TARGET_Api().ReadICEReg(VENTRIXARM_ICE_WP0_CTRL) & 0x100, 0u);
    TARGET_CloseProbe();
}

TEST_F(SimTargetTest, CortexMBoardRunsRoutinesAndReportsAWrongStop)
{
    constexpr uint32_t ram = 0x20000000;
    constexpr uint32_t code = 10111600;  // Cortex-M, algorithm 1
    StartBoard("CortexM0.json", VENTRIXARM_CORE_CORTEX_M0, ram);
    ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();

    Load(ram, {0xBE00, 0x202A, 0xE7FC});  // bkpt; movs r0, #42; b base
    ASSERT_EQ(TARGET_RunCode(code, ram, 2, 0x1000, 2000, "programming"), 0) << testing::PrintToString(errors());
    EXPECT_EQ(TARGET_ReadReg(code, 0), 42u);

    Load(ram + 0x10, {0x202A, 0xBE00});  // movs r0, #42; bkpt
    EXPECT_EQ(TARGET_RunCode(code, ram, 0x10, 0x1000, 2000, "blank checking"), -1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(
        errors()[0].starts_with("PC of target system has unexpected value after blank checking. (PC = 0x20000012)!\n"))
        << errors()[0];
    EXPECT_NE(errors()[0].find("Current:\tR0   = 0000002A"), std::string::npos) << errors()[0];
}

TEST_F(SimTargetTest, ColdFireBoardRunsARoutine)
{
    constexpr uint32_t ram = 0x20000000;
    constexpr uint32_t code = 21913201;
    StartBoard("ColdFire.json", VENTRIXARM_CORE_COLDFIRE, ram);
    ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
    EXPECT_EQ(STATUS_GetText(2), "Core Id: 0x00000000");

    // The routine ends on a halt instruction just before base.
    const uint32_t base = ram + 0x100;
    Load(base - 2, {0x4AC8, 0x4E71, 0x4E71, 0x702A, 0x60F6}, true);  // halt; base: nop; nop; moveq #42, d0; bra halt
    ASSERT_EQ(TARGET_RunCode(code, base, 4, 0x1000, 2000, "programming"), 0) << testing::PrintToString(errors());
    EXPECT_EQ(TARGET_ReadReg(code, 0), 42u);
}

TEST_F(SimTargetTest, ClockMeasurementThatFailsOnlyWarns)
{
    StartBoard("ARM7TDMI.json", VENTRIXARM_CORE_ARM7TDMI, 0x00200000);
    ProjectCPU cpu = PROJECT_GetCPU();
    cpu.McuIndex = MCULIST_FindByName("Test CHIP");
    cpu.HasInternalFlash = 1;
    cpu.ClockSpeed = 48000000;
    cpu.UseAutoSpeed = 0;
    cpu.RAMAddr = 0xC0000000;  // nothing there: the library cannot run its loop
    PROJECT_SetCPU(cpu);
    ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
    EXPECT_TRUE(Logged("WARNING: Failed to measure CPU clock frequency")) << LOG_GetText();
    EXPECT_TRUE(Logged("CPU clock frequency: 48000 kHz (Not verified)")) << LOG_GetText();
    EXPECT_EQ(TARGET_GetClock(), 48000000u);

    // Errors after the measurement still fail an operation.
    LOG_BeginOp("Reading");
    EXPECT_NE(TARGET_Api().MeasureCPUSpeed(0xC0000000, 0), 0);
    EXPECT_TRUE(LOG_HasError());
    LOG_EndOp({});
}

TEST_F(SimTargetTest, MissingProbeAndLowSupplyVoltage)
{
    StartBoard("ARM7TDMI.json", VENTRIXARM_CORE_ARM7TDMI, 0x00200000);
    ProjectGeneral general = PROJECT_GetGeneral();
    general.USBPort = 3;
    PROJECT_SetGeneral(general);
    EXPECT_TRUE(TARGET_Connect());
    EXPECT_TRUE(Logged("ERROR: Failed to connect")) << LOG_GetText();
    EXPECT_FALSE(TARGET_IsProbeOpen());

    general.USBPort = 0;
    PROJECT_SetGeneral(general);
    ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
    char reply[64] = "";
    ASSERT_EQ(TARGET_Api().ExecCommand("SimVoltage = 1500", reply, sizeof reply), 0) << reply;
    EXPECT_EQ(TARGET_GetSupplyVoltage(), 1500);
}

}  // namespace
