// Common set-up of the frame tests: a scripted host, an open log buffer,
// settings and clock under the test's control, an idle command line whose log
// file lives in a private temporary folder.
#pragma once

#include "frame/CmdLine.h"
#include "frame/Log.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

// Per-test base: a folder named by process id and test name, the command line writing its log file
// there, the log buffer open, and log settings, clock and hooks routed to the fields below.
class FrameFixture : public testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path()
                 / ("frame-test-" + std::to_string(::getpid()) + "-"
                    + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        logFile = folder / "SolvaneARM.log";
        CMDLINE_Init("Solvane ARM", logFile.string(), 549, nullptr);
        LOG_OpenBuffer();
        // Settings are looked up as "section/key" in the map; a missing key gives the caller's
        // default.
        LOG_SetSettingsReader([this](std::string_view section, std::string_view key, int defaultValue) {
            auto found = settings.find(std::string(section) + "/" + std::string(key));
            return found == settings.end() ? defaultValue : found->second;
        });
        LOG_SetClock([this] { return now; });
        LOG_SetDisconnectHook([this] { ++disconnects; });
        LOG_SetOperationEndHook([this] { ++operationEnds; });
    }

    void TearDown() override
    {
        // Every operation a test opens must be closed before it ends.
        EXPECT_EQ(LOG_Depth(), 0) << "a test left an operation open";
        LOG_SetSettingsReader(nullptr);
        LOG_SetClock(nullptr);
        LOG_SetDisconnectHook(nullptr);
        LOG_SetOperationEndHook(nullptr);
        LOG_CloseBuffer();
        // Points the command line back at a plain log file name before the folder is removed.
        CMDLINE_Init("Solvane ARM", "SolvaneARM.log", 549, nullptr);
        std::filesystem::remove_all(folder);
    }

    std::string logFileText() const
    {
        std::ifstream in(logFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScriptedHost host;
    // Log level 9 by default; a test edits the map to change what the log reads.
    std::map<std::string, int> settings{{"LOG/LogLevel", 9}};
    // The time the log reads through the clock installed in SetUp.
    uint32_t now = 0;
    // Counts of calls to the disconnect and operation-end hooks.
    int disconnects = 0;
    int operationEnds = 0;
    std::filesystem::path folder;
    std::filesystem::path logFile;
};
