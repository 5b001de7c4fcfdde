// Base fixture of the flash programmer's core tests: a private program folder
// and settings file per test, the log buffer open at full detail, and a
// scripted host that lets unscripted questions pass.
#pragma once

#include "frame/Log.h"
#include "platform/Path.h"
#include "settings/Ini.h"
#include "uihost/ScriptedHost.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

class FrameTest : public ::testing::Test {
protected:
    explicit FrameTest(std::string_view folderPrefix) : prefix(folderPrefix) {}

    void SetUp() override
    {
        host.allowUnscripted(true);
        dir = std::filesystem::temp_directory_path()
              / (prefix + std::to_string(::getpid()) + "_"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        PATH_SetProgramFolder((dir.string() + "/").c_str());
        INI_UseFile((dir / "SolvaneARM.ini").c_str());
        LOG_SetSettingsReader(
            [](std::string_view, std::string_view key, int fallback) { return key == "LogLevel" ? 9 : fallback; });
        LOG_OpenBuffer();
    }

    void TearDown() override
    {
        LOG_CloseBuffer();
        INI_UseFile(nullptr);
        PATH_SetProgramFolder(nullptr);
        std::filesystem::remove_all(dir);
    }

    // The texts of the error boxes shown so far (caption "... Error").
    std::vector<std::string> errorBoxes() const
    {
        std::vector<std::string> texts;
        for (const ScriptedHost::Request& box : host.messageBoxes())
            if (box.caption.ends_with(" Error"))
                texts.push_back(box.text);
        return texts;
    }

    ScriptedHost host;
    std::filesystem::path dir;

private:
    std::string prefix;
};
