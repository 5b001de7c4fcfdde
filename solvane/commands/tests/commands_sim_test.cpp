// Connecting from the command line to a simulated board, and what the frame
// timer and the caption rule do with the connection.
#include "CommandsTest.h"

#include "frame/AppInfo.h"
#include "frame/Log.h"
#include "probe/VentrixArmBinding.h"
#include "target/Target.h"
#include "ventrixarm/PrivateSimulator.h"

namespace {

using ventrix::testing::PrivateSimulator;

class ConnectedCommands : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        PROBE_SetLibraryPath((PrivateSimulator::programDir() / "libVentrixARM.so").c_str());
        ASSERT_TRUE(sim.running());
        ASSERT_TRUE(commands.start());
        // The sample project of the default board selects its probe by serial number.
        const std::string project = file("board.solvane");
        std::filesystem::copy_file(
            PrivateSimulator::programDir() / "Samples/Solvane/ProjectFiles/MCU_Luminary_LM3S6965.solvane", project);
        runCommandLine({"-openprj" + project, "-connect"});
        ASSERT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError() << LOG_GetText();
        ASSERT_TRUE(TARGET_IsConnected());
    }

    void TearDown() override
    {
        CommandsTest::TearDown();
        PROBE_SetLibraryPath(nullptr);
    }

    void setSupplyVoltage(int millivolts)
    {
        char reply[64] = "";
        ASSERT_EQ(TARGET_Api().ExecCommand(("SimVoltage = " + std::to_string(millivolts)).c_str(), reply, sizeof reply),
                  0)
            << reply;
    }

    PrivateSimulator sim;
};

TEST_F(ConnectedCommands, ConnectIsGreyedWhileConnectedAndDisconnectIsNot)
{
    EXPECT_TRUE(commands.enableState().connected);
    EXPECT_FALSE(commands.isEnabled(ID_CONNECT));
    commands.dispatch(ID_DISCONNECT);
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_TRUE(commands.isEnabled(ID_CONNECT));
}

TEST_F(ConnectedCommands, SupplyVoltageWatchDisconnectsBelow1600mV)
{
    setSupplyVoltage(1600);
    commands.tick();
    EXPECT_TRUE(TARGET_IsConnected());

    setSupplyVoltage(1599);
    LOG_BeginOp("Programming ...");  // never while an operation runs
    commands.tick();
    EXPECT_TRUE(TARGET_IsConnected());
    LOG_EndOp("");
    commands.tick();
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_TRUE(logHas("WARNING: Supply voltage too low, disconnecting target!"));
}

TEST_F(ConnectedCommands, ClosingTheProjectDisconnects)
{
    commands.dispatch(ID_PROJECT_CLOSE);
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_EQ(views.caption, APP_CAPTION_BASE);
}

}  // namespace
