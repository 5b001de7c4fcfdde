// Whole commands against a private VentrixSim of one board: the program
// started with the probe library that reaches it.
#pragma once

#include "CommandsTest.h"

#include "probe/VentrixArmBinding.h"
#include "ventrixarm/PrivateSimulator.h"

#include <string>

class SimulatedCommandsTest : public CommandsTest {
protected:
    explicit SimulatedCommandsTest(const std::string& board = "Default.json", uint32_t serial = 50000001)
        : sim(board, serial)
    {
    }

    void SetUp() override
    {
        CommandsTest::SetUp();
        PROBE_SetLibraryPath((ventrix::testing::PrivateSimulator::programDir() / "libVentrixARM.so").c_str());
        ASSERT_TRUE(sim.running());
        ASSERT_TRUE(commands.start());
    }

    void TearDown() override
    {
        CommandsTest::TearDown();
        PROBE_SetLibraryPath(nullptr);
    }

    ventrix::testing::PrivateSimulator sim;
};
