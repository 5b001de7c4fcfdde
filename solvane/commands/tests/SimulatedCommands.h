// The program started with the probe library of a private simulator of one
// board (the default board unless a test names another).
#pragma once

#include "CommandsTest.h"

#include "probe/VentrixArmBinding.h"
#include "ventrixarm/PrivateSimulator.h"

#include <string>

class SimulatedCommands : public CommandsTest {
protected:
    explicit SimulatedCommands(const std::string& board = "Default.json", uint32_t serial = 50000001)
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
