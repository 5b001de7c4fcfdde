// Set-up of the tests that run whole commands without a window: a private
// program folder with the shipped device lists, its own settings file,
// per-user store and working folder, and the windows as plain records.
#pragma once

#include "commands/Commands.h"
#include "frame/CmdLine.h"
#include "frame/FrameTest.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The windows as records: memory views (the last one is the data window)
// and every other request, in order.
class RecordedViews final : public ViewHost {
public:
    struct View {
        MemAreaPtr image;
        std::string title;
        std::string fileName;
    };

    void openMemoryView(MemAreaPtr image, const std::string& title, const std::string& fileName) override
    {
        views.push_back({std::move(image), title, fileName});
    }
    bool anyMemoryView() const override { return !views.empty(); }
    std::optional<DataDocument> dataWindow() const override
    {
        if (views.empty())
            return std::nullopt;
        return DataDocument{views.back().image.get(), views.back().fileName, views.back().title};
    }
    void updateDataWindow(const DataDocument& document) override
    {
        for (View& view : views) {
            if (view.image.get() == document.image) {
                view.title = document.title;
                view.fileName = document.fileName;
            }
        }
    }
    void refreshViews() override { requests.push_back("refresh views"); }
    void showProjectState() override { caption = Commands::caption(); }
    void showWindow(ProgramWindow window) override
    {
        const char* names[] = {"log", "project", "about", "project settings", "global settings"};
        requests.push_back(std::string("show ") + names[static_cast<int>(window)]);
    }
    void arrangeWindows(WindowArrangement arrangement) override
    {
        const char* names[] = {"cascade", "tile horizontal", "tile vertical"};
        requests.push_back(names[static_cast<int>(arrangement)]);
    }
    bool openDocument(const std::string& path) override
    {
        requests.push_back("open " + path);
        return true;
    }
    void closeProgram() override { requests.push_back("close"); }

    std::vector<View> views;
    std::vector<std::string> requests;
    std::string caption;
};

class CommandsTest : public FrameTest {
protected:
    CommandsTest() : FrameTest("solvane_commands_") {}

    void SetUp() override
    {
        FrameTest::SetUp();
        const char* programDir = std::getenv("TAVRIN_PROGRAM_DIR");
        ASSERT_NE(programDir, nullptr);
        std::filesystem::create_directories(dir / "ETC");
        std::filesystem::copy(std::filesystem::path(programDir) / "ETC" / "Solvane", dir / "ETC" / "Solvane",
                              std::filesystem::copy_options::recursive);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // The command line writes its log file into the working folder.
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }

    void TearDown() override
    {
        commands.shutdown();
        std::filesystem::current_path(previousFolder);
        FrameTest::TearDown();
    }

    // Runs a command line to its end, one command per tick.
    void runCommandLine(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "SolvaneARM");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        ASSERT_TRUE(commands.startCommandLine(argv));
        for (int tick = 0; tick < 100 && CMDLINE_IsActive(); ++tick)
            commands.tick();
        ASSERT_FALSE(CMDLINE_IsActive());
    }

    bool logHas(const std::string& text) const { return LOG_GetText().find(text) != std::string::npos; }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    RecordedViews views;
    Commands commands{views, false};
    std::filesystem::path previousFolder;
};
