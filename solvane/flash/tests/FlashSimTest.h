// Fixture of the flash layer's tests on simulated boards: a private
// VentrixSim, the probe library bound at run time and opened on it with the
// core halted, and a FlashTarget whose lines are collected.
#pragma once

#include "CollectingReport.h"
#include "flash/FlashTarget.h"
#include "flash/RamCode.h"
#include "frame/FrameTest.h"
#include "probe/VentrixArmBinding.h"
#include "target/RunCode.h"
#include "target/Target.h"
#include "ventrixarm/PrivateSimulator.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class FlashSimTest : public FrameTest {
protected:
    FlashSimTest() : FrameTest("solvane_flash_sim_") {}

    void SetUp() override
    {
        FrameTest::SetUp();
        PROBE_SetLibraryPath((ventrix::testing::PrivateSimulator::programDir() / "libVentrixARM.so").c_str());
        TARGET_UseApi(nullptr);
        TARGET_SetErrorSink(CollectRunError);
        RunErrors().clear();
        RAMCODE_Release();
    }

    void TearDown() override
    {
        TARGET_SetErrorSink(nullptr);
        if (sim) {
            TARGET_Api().Close();
        }
        sim.reset();
        PROBE_SetLibraryPath(nullptr);
        FrameTest::TearDown();
    }

    // Starts the board and opens the probe on it with the core halted.
    void StartBoard(const std::string& board, uint32_t serial, bool bigEndian)
    {
        sim = std::make_unique<ventrix::testing::PrivateSimulator>(board, serial);
        ASSERT_TRUE(sim->running());
        const VentrixArm& arm = TARGET_Api();
        ASSERT_EQ(arm.SelectUSB(0), 0);
        const char* failure = arm.Open();
        ASSERT_EQ(failure, nullptr) << failure;
        arm.SetEndian(bigEndian ? 1 : 0);
        arm.Halt();
        ASSERT_GT(arm.IsHalted(), 0);
    }

    std::string Exec(const std::string& command)
    {
        char reply[256] = "";
        return TARGET_Api().ExecCommand(command.c_str(), reply, sizeof reply) == 0 ? "" : reply;
    }

    // The target's errors: the flash layer's and those of the runs.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> all = report.errors;
        all.insert(all.end(), RunErrors().begin(), RunErrors().end());
        return all;
    }

    static std::vector<std::string>& RunErrors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    static void CollectRunError(std::string_view text) { RunErrors().emplace_back(text); }

    std::unique_ptr<ventrix::testing::PrivateSimulator> sim;
    CollectingReport report;
};
