// The production programmer's commands from the command line and the menu.
#include "CommandsTest.h"
#include "production/testing/ProductionProject.h"

#include "frame/Log.h"
#include "project/GlobalSettings.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Tests the production programmer's save-configuration, save-data-file, download and settings
// commands, both as command-line queues and as menu dispatches, against the recording host and
// views of CommandsTest. SetUp starts the commands and writes three inputs into the test folder:
// the sample project passed through productionReady, the same project left unprepared, and a
// binary image. Each test then reads its output files back whole with read and checks the log
// texts.
class ProductionCommands : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        // ASSERT stops SetUp here, so no test body runs when the commands fail to start.
        ASSERT_TRUE(commands.start());
        // The sample project is written twice, once through productionReady, so tests can compare
        // an accepted configuration with a refused one.
        std::ofstream(file("ready.solvane"), std::ios::binary)
            << productionReady(sampleProjectText("ARM7_AMD_Am29LV200BB"), "ARM7TDMI", "3F0F0F0F");
        std::ofstream(file("sample.solvane"), std::ios::binary) << sampleProjectText("ARM7_AMD_Am29LV200BB");
        // 0x1234 (4660) bytes of 0x5A, which the tests open at address 0.
        std::ofstream(file("app.bin"), std::ios::binary) << std::string(0x1234, '\x5A');
    }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        // Streaming rdbuf copies the whole file; a missing file gives an empty string, so
        // starts_with checks fail instead of throwing.
        bytes << in.rdbuf();
        return bytes.str();
    }
};

TEST_F(ProductionCommands, SaveConfigurationAndDataFileFromTheCommandLine)
{
    runCommandLine({"-openprj" + file("ready.solvane"), "-open" + file("app.bin") + ",0", "-savecfg" + file("p.cfg"),
                    "-savedat" + file("p.dat")});
    EXPECT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError();
    EXPECT_TRUE(read(file("p.cfg")).starts_with("Dravik ARM Config File V1.0 - Generated "));
    EXPECT_TRUE(read(file("p.dat")).starts_with("Dravik ARM Data File V1.0 - Generated "));
    EXPECT_EQ(read(file("p.dat")).size(), 2048u + 3 * 2048u);
    EXPECT_TRUE(logHas("Saving config file [" + file("p.cfg") + "] ...")) << LOG_GetText();
    EXPECT_TRUE(logHas("Config file saved successfully"));
    EXPECT_TRUE(logHas("Saving data file [" + file("p.dat") + "] ..."));
    EXPECT_TRUE(logHas("Data file saved successfully"));
}

TEST_F(ProductionCommands, RefusedConfigurationStopsTheQueueWithThePartsText)
{
    runCommandLine({"-openprj" + file("sample.solvane"), "-savecfg" + file("p.cfg"), "-open" + file("app.bin") + ",0"});
    // The refusal sets exit code 1 and passes on the part's own text; the later -open never runs,
    // so no view appears.
    EXPECT_EQ(CMDLINE_ExitCode(), 1);
    EXPECT_EQ(CMDLINE_LastError(), "Auto speed is not supported by Dravik ARM. You have to select a fixed speed.");
    EXPECT_FALSE(std::filesystem::exists(file("p.cfg")));
    EXPECT_TRUE(views.views.empty()) << "the queue stopped";
}

TEST_F(ProductionCommands, DataFileAndDownloadNeedADataWindow)
{
    // Without a data window, saving a data file and downloading are greyed, while saving the
    // configuration needs only the project.
    EXPECT_FALSE(commands.isEnabled(ID_EMU_SAVE_DATA));
    EXPECT_FALSE(commands.isEnabled(ID_EMU_DOWNLOAD));
    EXPECT_TRUE(commands.isEnabled(ID_EMU_SAVE_CONFIG));
    runCommandLine({"-openprj" + file("ready.solvane"), "-savedat" + file("p.dat"), "-download"});
    // Greyed commands in a queue are skipped rather than failing, so the exit code stays 0 and no
    // data file is written.
    EXPECT_EQ(CMDLINE_ExitCode(), 0) << "greyed commands are skipped";
    EXPECT_FALSE(std::filesystem::exists(file("p.dat")));
}

TEST_F(ProductionCommands, MenuAsksForTheFileInTheDataFilesFolder)
{
    ASSERT_EQ(PROJECT_Open(file("ready.solvane").c_str()), 0);
    std::filesystem::create_directories(dir / "out");
    const std::string chosen = (dir / "out" / "menu.cfg").string();
    // The scripted reply stands in for the save dialog; the folder of the chosen file then becomes
    // the data-files path, with a trailing slash.
    host.answerSaveFile(chosen);
    commands.dispatch(ID_EMU_SAVE_CONFIG);
    const std::vector<ScriptedHost::Request> requests = host.requests();
    const auto dialog = std::ranges::find(requests, ScriptedHost::Kind::SaveFile, &ScriptedHost::Request::kind);
    ASSERT_NE(dialog, requests.end());
    EXPECT_EQ(dialog->caption, "Save configuration file");
    EXPECT_TRUE(read(chosen).starts_with("Dravik ARM Config File"));
    EXPECT_EQ(GetDataFilesPath(), (dir / "out").string() + "/");

    host.answerSaveFile(std::nullopt);  // Cancel writes nothing
    commands.dispatch(ID_EMU_SAVE_CONFIG);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);
}

TEST_F(ProductionCommands, SettingsCommandsOpenTheirDialogs)
{
    // Clearing first drops requests recorded during SetUp, so the comparison sees only these two
    // dispatches.
    views.requests.clear();
    commands.dispatch(ID_PROJECT_SETTINGS);
    commands.dispatch(ID_GLOBAL_SETTINGS);
    // Project settings also refresh the views after their dialog; global settings do not.
    EXPECT_EQ(views.requests,
              (std::vector<std::string>{"show project settings", "refresh views", "show global settings"}));
}

}  // namespace
