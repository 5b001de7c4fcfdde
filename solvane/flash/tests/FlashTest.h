// Fixture of the flash layer's unit tests: the fake probe with target RAM,
// an ARM7 core whose routines "run" by the test's script, and a FlashTarget
// whose lines are collected.
#pragma once

#include "CollectingReport.h"
#include "flash/FlashTarget.h"
#include "flash/RamCode.h"
#include "frame/FrameTest.h"
#include "probe/testing/FakeProbe.h"
#include "target/RunCode.h"
#include "target/Target.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class FlashTest : public FrameTest {
protected:
    static constexpr uint32_t kRam = 0x00200000;
    // The routine's registers when it stops: PC at the image start, the
    // routine's CPSR.
    static constexpr uint32_t kRoutineCpsr = 0xFF;

    FlashTest() : FrameTest("solvane_flash_") {}

    void SetUp() override
    {
        FrameTest::SetUp();
        TARGET_UseApi(&arm.api());
        TARGET_SetErrorSink([](std::string_view text) { RunErrors().emplace_back(text); });
        RunErrors().clear();
        RAMCODE_Release();
        arm.memory.addRam(kRam, 0x20000);
        t.api = &arm.api();
        t.report = &report;
        t.useRAM = true;
        t.ramAddr = kRam;
        t.ramSize = 0x4000;
        // A routine ends at the image start; the entry it ran is handed to
        // the test's script.
        arm.onRun = [this] {
            const uint32_t entry = arm.regs[VENTRIXARM_ARM_REG_PC] - kRam;
            entries.push_back(entry);
            if (entry == 10) {
                R(0) = R(2);  // the RAM check finds all of it usable
            }
            if (routine) {
                routine(entry);
            }
            arm.regs[VENTRIXARM_ARM_REG_PC] = kRam;
            arm.regs[VENTRIXARM_ARM_REG_CPSR] = kRoutineCpsr;
        };
    }

    void TearDown() override
    {
        TARGET_SetErrorSink(nullptr);
        TARGET_UseApi(nullptr);
        RAMCODE_Release();
        FrameTest::TearDown();
    }

    static std::vector<std::string>& RunErrors()
    {
        static std::vector<std::string> errors;
        return errors;
    }

    uint32_t& R(int n) { return arm.regs[static_cast<size_t>(n)]; }

    FakeProbe arm;
    CollectingReport report;
    FlashTarget t;
    std::vector<uint32_t> entries;          // entry offsets of the runs, in order
    std::function<void(uint32_t)> routine;  // what the target routine does
};
