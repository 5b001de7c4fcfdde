// Connecting from the command line to a simulated board, and what the frame
// timer and the caption rule do with the connection.
#include "SimulatedCommands.h"
#include "production/testing/ProductionProject.h"

#include "frame/AppInfo.h"
#include "frame/Log.h"
#include "probe/VentrixArmBinding.h"
#include "production/testing/ProductionFileReader.h"
#include "target/Target.h"
#include "ventrixarm/PrivateSimulator.h"

#include <fstream>

namespace {

using ventrix::testing::PrivateSimulator;

// SetUp leaves the program connected to the simulated default board, using a command line that
// opens the board's sample project and connects, so each test starts from that connection.
class ConnectedCommands : public SimulatedCommands {
protected:
    void SetUp() override
    {
        SimulatedCommands::SetUp();
        // A fatal assertion in the base SetUp only ends that function, and this check keeps the
        // copy and connect from running on a fixture that failed to start.
        if (HasFatalFailure())
            return;
        // The sample project of the default board selects its probe by serial number.
        const std::string project = file("board.solvane");
        std::filesystem::copy_file(
            PrivateSimulator::programDir() / "Samples/Solvane/ProjectFiles/MCU_Luminary_LM3S6965.solvane", project);
        // The path follows -openprj with no space, and the command line runs to its end; exit code
        // 0 and a connected target are the precondition of every test here.
        runCommandLine({"-openprj" + project, "-connect"});
        ASSERT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError() << LOG_GetText();
        ASSERT_TRUE(TARGET_IsConnected());
    }

    void setSupplyVoltage(int millivolts)
    {
        char reply[64] = "";
        // The simulator command sets the board's supply voltage in millivolts, and a nonzero
        // result fails the test with the simulator's reply.
        ASSERT_EQ(TARGET_Api().ExecCommand(("SimVoltage = " + std::to_string(millivolts)).c_str(), reply, sizeof reply),
                  0)
            << reply;
    }
};

TEST_F(ConnectedCommands, ConnectIsGreyedWhileConnectedAndDisconnectIsNot)
{
    // While connected, the enable state reports the connection and Connect is greyed; once
    // Disconnect is dispatched, Connect is enabled again.
    EXPECT_TRUE(commands.enableState().connected);
    EXPECT_FALSE(commands.isEnabled(ID_CONNECT));
    commands.dispatch(ID_DISCONNECT);
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_TRUE(commands.isEnabled(ID_CONNECT));
}

TEST_F(ConnectedCommands, SupplyVoltageWatchDisconnectsBelow1600mV)
{
    // 1600 mV keeps the connection on a tick, while 1599 mV disconnects only on the first tick
    // with no log operation open, and it logs the warning then.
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

TEST_F(ConnectedCommands, ProjectSettingsDisconnectFirst)
{
    commands.dispatch(ID_PROJECT_SETTINGS);
    EXPECT_FALSE(TARGET_IsConnected());
}

TEST_F(ConnectedCommands, ClosingTheProjectDisconnects)
{
    // Closing the project disconnects too, and the recorded caption falls back to
    // APP_CAPTION_BASE.
    commands.dispatch(ID_PROJECT_CLOSE);
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_EQ(views.caption, APP_CAPTION_BASE);
}

// Both production files downloaded into the simulated probe's file store.
class DownloadToSimulator : public SimulatedCommands {
protected:
    // Writes a production-ready copy of the sample project and a 0x3000-byte binary into the test
    // folder, for the download command line to open.
    void SetUp() override
    {
        SimulatedCommands::SetUp();
        std::ofstream(file("ready.solvane"), std::ios::binary)
            << productionReady(sampleProjectText("MCU_Luminary_LM3S6965"), "Cortex-M3", "3BA00477");
        // Byte i is (i * 7 + i / 256) cut to 8 bits, so i = 300 gives 2100 + 1 = 2101, which is
        // 53. The i / 256 term keeps each 256-byte block from repeating the previous one.
        for (int i = 0; i < 0x3000; ++i)
            image += static_cast<char>(i * 7 + i / 256);
        std::ofstream(file("app.bin"), std::ios::binary) << image;
    }

    // A file of the probe's file store, read where the simulator keeps it.
    std::vector<uint8_t> stored(const char* name) const
    {
        // The probe's files sit under the simulator's state folder by serial number, and a file
        // that is not there reads as an empty vector.
        std::ifstream in(sim.stateDir() / std::to_string(sim.serial()) / "files" / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string image;
};

TEST_F(DownloadToSimulator, DownloadPutsBothFilesIntoTheProbesFileStore)
{
    // Opens the project and the binary at address 0, downloads, then saves the configuration to
    // saved.cfg, so that what reached the probe can be compared with what the program writes
    // itself.
    runCommandLine({"-openprj" + file("ready.solvane"), "-open" + file("app.bin") + ",0", "-download",
                    "-savecfg" + file("saved.cfg")});
    ASSERT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError() << LOG_GetText();
    EXPECT_TRUE(logHas("Downloading \"Dravik.cfg\"")) << LOG_GetText();
    EXPECT_TRUE(logHas("File downloaded successfully"));

    std::string error;
    const std::optional<prodfile::ConfigFile> config = prodfile::readConfig(stored("Dravik.cfg"), error);
    ASSERT_TRUE(config) << error;
    std::ifstream savedFile(file("saved.cfg"), std::ios::binary);
    const std::vector<uint8_t> savedBytes{std::istreambuf_iterator<char>(savedFile), std::istreambuf_iterator<char>()};
    const std::optional<prodfile::ConfigFile> saved = prodfile::readConfig(savedBytes, error);
    ASSERT_TRUE(saved) << error;
    // Both files must hold the same records in the same order, with equal tags and data.
    ASSERT_EQ(config->records.size(), saved->records.size());
    for (size_t i = 0; i < saved->records.size(); ++i) {
        EXPECT_EQ(config->records[i].tag, saved->records[i].tag);
        EXPECT_EQ(config->records[i].data, saved->records[i].data) << "tag " << saved->records[i].tag;
    }

    const std::optional<prodfile::DataFile> data = prodfile::readData(stored("Dravik.dat"), error);
    ASSERT_TRUE(data) << error;
    std::string pieces;
    // Each piece must start where the bytes gathered so far end, so the pieces run from address 0
    // with no gap or overlap and together rebuild the whole image.
    for (const prodfile::Piece& piece : data->pieces) {
        EXPECT_EQ(piece.start, pieces.size());
        pieces.append(piece.bytes.begin(), piece.bytes.end());
    }
    EXPECT_EQ(pieces, image);
}

TEST_F(DownloadToSimulator, RefusedConfigurationDownloadsNothing)
{
    // The sample project as shipped is refused before anything is sent: the exit code is 1, the
    // speed error is shown, and neither file appears in the store.
    std::ofstream(file("sample.solvane"), std::ios::binary) << sampleProjectText("MCU_Luminary_LM3S6965");
    runCommandLine({"-openprj" + file("sample.solvane"), "-open" + file("app.bin") + ",0", "-download"});
    EXPECT_EQ(CMDLINE_ExitCode(), 1);
    EXPECT_EQ(CMDLINE_LastError(), "Auto speed is not supported by Dravik ARM. You have to select a fixed speed.");
    EXPECT_TRUE(stored("Dravik.cfg").empty());
    EXPECT_TRUE(stored("Dravik.dat").empty());
}

}  // namespace
