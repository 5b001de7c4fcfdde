// Set-up shared by the target tests: a private program folder and settings
// file, the log at full detail, a small device list, a new project and the
// fake probe table.
#pragma once

#include "frame/FrameTest.h"
#include "probe/testing/FakeProbe.h"
#include "project/DeviceLists.h"
#include "project/Project.h"
#include "target/RunCode.h"
#include "target/Target.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

class TargetTest : public FrameTest {
protected:
    TargetTest() : FrameTest("solvane_target_") {}

    void SetUp() override
    {
        FrameTest::SetUp();
        TARGET_UseApi(&arm.api());
        TargetHooks hooks;
        hooks.registerExit = [](void (*)()) {};
        TARGET_SetHooks(hooks);
        TARGET_SetErrorSink(CollectError);
        TARGET_SetCancelPoll(nullptr);
        errors().clear();
        LoadDeviceLists();
        ASSERT_EQ(PROJECT_New(dir.string().append("/test.solvane").c_str()), 0);
        LOG_CloseBuffer();
        LOG_OpenBuffer();
    }

    void TearDown() override
    {
        TARGET_Disconnect();
        TARGET_CloseProbe();
        PROJECT_Close();
        TARGET_UseApi(nullptr);
        FrameTest::TearDown();
    }

    // Flash devices: a 16-bit NOR chip and an MCU's internal flash whose
    // algorithm needs the CPU clock; MCUs: a supported one and one that is
    // not fully supported.
    static void LoadDeviceLists()
    {
        FLASHLIST_Parse("header\n"
                        "Test;NOR16;00011234;000100AB;0;1;0;16;1;1;0;0;0;0;0;0;0;0;2;0;0;\"10000[8];\"\n"
                        "Test;Internal;0;0;1;5;0;32;1;1;0;0;0;0;0;0;0;0;2;0;0;\"2000[16];\"\n");
        MCULIST_Parse("header\n"
                      "Test;CHIP;Internal;07FFFFFF;0;0;0;4F1F0F0F;00000000;40000000;8000\n"
                      "Test;BETA;Internal;07FFFFFF;1;0;0;4F1F0F0F;00000000;40000000;8000\n");
    }

    static std::vector<std::string>& errors()
    {
        static std::vector<std::string> collected;
        return collected;
    }
    static void CollectError(std::string_view text) { errors().emplace_back(text); }

    // The log lines without their indentation and " - " marks.
    static std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        std::istringstream in(LOG_GetText());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const size_t text = line.find_first_not_of(" -");
            lines.push_back(text == std::string::npos ? std::string() : line.substr(text));
        }
        return lines;
    }
    static bool Logged(const std::string& line)
    {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The registers the core holds when the started routine stops.
    void CoreStopsWith(std::map<int, uint32_t> registers)
    {
        arm.onRun = [this, registers] {
            for (const auto& [reg, value] : registers) {
                arm.regs[static_cast<size_t>(reg)] = value;
            }
        };
    }

    FakeProbe arm;
};
