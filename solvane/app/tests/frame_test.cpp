// The main window in the test process: start-up, dispatcher, queue, timer.
#include "MainWindow.h"
#include "MemoryView.h"
#include "datafile/MemArea.h"
#include "frame/AppInfo.h"
#include "frame/CmdLine.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "platform/Path.h"
#include "project/GlobalSettings.h"
#include "project/InitSequence.h"
#include "project/Project.h"
#include "qtui/QtUiHost.h"
#include "settings/Ini.h"
#include "settings/PrjDoc.h"
#include "uihost/ScriptedHost.h"

#include <QApplication>
#include <QMdiArea>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QApplication& application()
{
    static int argc = 1;
    static char name[] = "frame_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        const char* programDir = std::getenv("TAVRIN_PROGRAM_DIR");
        ASSERT_NE(programDir, nullptr);
        root = fs::temp_directory_path() / ("solvane_frame_test_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "prog" / "ETC");
        fs::copy(fs::path(programDir) / "ETC" / "Solvane", root / "prog" / "ETC" / "Solvane", fs::copy_options::recursive);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        PATH_SetProgramFolder((root / "prog").string().append("/").c_str());
        UIHOST_Set(&host);
        window = std::make_unique<MainWindow>(host);
        window->show();
        ASSERT_TRUE(window->initialise());
        window->targetLink() = {[this] { return connected; }, [this] { return millivolts; },
                                [this] {
                                    ++disconnects;
                                    connected = false;
                                }};
    }
    void TearDown() override
    {
        window->close();  // closes the project as the program does at exit
        window.reset();
        UIHOST_Set(nullptr);
        PATH_SetProgramFolder(nullptr);
        fs::remove_all(root);
    }

    fs::path root;
    QtUiHost host{true};
    std::unique_ptr<MainWindow> window;
    bool connected = false;
    int millivolts = 3300;
    int disconnects = 0;
};

TEST_F(FrameTest, FirstStartCreatesTheDefaultProject)
{
    const std::string path = (root / "prog" / "Default.solvane").string();
    EXPECT_EQ(window->windowTitle().toStdString(), std::string(APP_CAPTION_BASE) + " - [" + path + " *]");
    ASSERT_NE(window->logWindow(), nullptr);
    ASSERT_NE(window->projectWindow(), nullptr);
    const std::string log = LOG_GetText();
    EXPECT_NE(log.find("Application log started\r\n" + std::string(APP_SHORT_NAME) + std::string(APP_BUILD_STAMP)),
              std::string::npos);
}

TEST_F(FrameTest, SupplyVoltageWatchDisconnectsBelow1600mV)
{
    connected = true;
    millivolts = 1600;
    window->tick();
    EXPECT_EQ(disconnects, 0);

    millivolts = 1599;
    LOG_BeginOp("Programming ...");  // never while an operation runs
    window->tick();
    EXPECT_EQ(disconnects, 0);
    LOG_EndOp("");
    window->tick();
    EXPECT_EQ(disconnects, 1);
    EXPECT_NE(LOG_GetText().find("WARNING: Supply voltage too low, disconnecting target!"), std::string::npos);
}

TEST_F(FrameTest, QueueSkipsGreyedCommandsAndRunsTheRest)
{
    const char* argv[] = {"SolvaneARM", "-relocate100", "-saveprjascopy.solvane"};
    const fs::path copy = root / "copy.solvane";
    const std::string argument = "-saveprjas" + copy.string();
    argv[2] = argument.c_str();
    window->startCommandLine(argv);
    ASSERT_TRUE(CMDLINE_IsActive());
    window->tick();  // relocate: no data window, skipped
    EXPECT_TRUE(CMDLINE_IsActive());
    window->tick();
    EXPECT_FALSE(CMDLINE_IsActive());
    EXPECT_EQ(CMDLINE_ExitCode(), 0);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(PROJECT_GetName(), copy.string());
}

TEST_F(FrameTest, SettingsEnginesReportThroughTheProgramsBoxes)
{
    ScriptedHost scripted;
    scripted.answerMessageBox(MSGRESULT_OK);
    scripted.answerMessageBox(MSGRESULT_OK);
    const fs::path settings = root / "bad.ini";
    std::ofstream(settings, std::ios::binary) << "[TIMEOUT]\r\nTimeoutErase = x\r\n";
    INI_UseFile(settings.c_str());
    EXPECT_EQ(GetTimeoutErase(), 7500);
    INI_UseFile(nullptr);
    PROJECT_Close();
    EXPECT_EQ(PRJDOC_GetPath(), nullptr);

    const std::vector<ScriptedHost::Request> boxes = scripted.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, std::string(APP_SHORT_NAME) + " Error");
    EXPECT_EQ(boxes[0].text, "Expecting a number");
    EXPECT_EQ(boxes[0].owner, static_cast<WindowHandle>(window.get()));
    EXPECT_EQ(boxes[1].caption, std::string(APP_SHORT_NAME) + " Warning");
    EXPECT_EQ(boxes[1].text, "No project file opened.");
}

TEST_F(FrameTest, ExportSetupFileAsksForTheFileAndWritesTheInitSequence)
{
    ScriptedHost scripted;
    const fs::path setup = root / "board.setup";
    scripted.answerSaveFile(setup.string());
    window->dispatch(ID_EXPORT_SETUP);
    const std::vector<ScriptedHost::Request> requests = scripted.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScriptedHost::Kind::SaveFile);
    EXPECT_EQ(requests[0].caption, "Save setup file as");
    EXPECT_EQ(requests[0].text, "*.setup");
    EXPECT_EQ(requests[0].owner, static_cast<WindowHandle>(window.get()));
    EXPECT_EQ(readFile(setup), INITSEQ_FormatSetupFile(PROJECT_GetConnection(), PROJECT_GetCPU()));
    EXPECT_NE(LOG_GetText().find("Export setup file [" + setup.string() + "]\r\n - Export file saved\r\n"),
              std::string::npos)
        << LOG_GetText();

    // Cancel does nothing.
    scripted.answerSaveFile(std::nullopt);
    const std::string before = LOG_GetText();
    window->dispatch(ID_EXPORT_SETUP);
    EXPECT_EQ(LOG_GetText(), before);
    EXPECT_TRUE(scripted.messageBoxes().empty());
}

TEST_F(FrameTest, MemoryViewsAndTheEnableState)
{
    EXPECT_FALSE(window->isEnabled(ID_PROGRAM));
    EXPECT_FALSE(window->isEnabled(ID_FILE_SAVE_AS));
    MemAreaPtr image = MEMAREA_Create();
    const uint8_t bytes[] = {1, 2, 3};
    MEMAREA_AddData(*image, 0x100, bytes);
    window->openMemoryView(std::move(image), "Test data (generated by Solvane)");
    MemoryView* second = window->openMemoryView(MEMAREA_Create(), "Target memory (Entire flash chip)");
    EXPECT_EQ(second->geometry().topLeft(), QPoint(208, 20));
    EXPECT_EQ(window->topMemoryView(), second);
    // A view without a file name shows its title alone, modified or not.
    EXPECT_EQ(second->windowTitle(), "Target memory (Entire flash chip)");
    EXPECT_TRUE(window->isEnabled(ID_PROGRAM));
    EXPECT_TRUE(window->isEnabled(ID_FILE_SAVE_AS));

    // A restricted project makes the views read-only and greys editing.
    ProjectGeneral general = PROJECT_GetGeneral();
    general.GUIMode = 1;
    PROJECT_SetGeneral(general);
    window->refreshViews();
    EXPECT_TRUE(second->hex().isReadOnly());
    EXPECT_FALSE(window->isEnabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(window->isEnabled(ID_VERIFY));

    // While the progress window is open every command is greyed.
    PROGRESS_Open(nullptr, "t", "m", 130);
    EXPECT_FALSE(window->isEnabled(ID_PROJECT_NEW));
    EXPECT_FALSE(window->isEnabled(ID_ABOUT));
    PROGRESS_Close();
    EXPECT_TRUE(window->isEnabled(ID_PROJECT_NEW));

    second->close();
    QApplication::processEvents();
    EXPECT_EQ(window->memoryViews().size(), 1u);
}

}  // namespace
