// Fixture: a private simulator with one board and the probe library open on it.
#pragma once

#include "VentrixARM.h"
#include "ventrixarm/PrivateSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ventrix::testing {

// "" when the simulator takes the command, else "error: " and its text.
inline std::string simCommand(const std::string& cmd)
{
    char reply[256] = "";
    return VENTRIXARM_ExecCommand(cmd.c_str(), reply, sizeof reply) == 0 ? "" : std::string("error: ") + reply;
}

inline uint32_t read32(uint32_t addr)
{
    uint32_t v = 0;
    EXPECT_EQ(VENTRIXARM_ReadMemU32(addr, 1, &v, nullptr), 1);
    return v;
}

inline std::vector<std::string> gErrors;
inline void collectError(const char* s)
{
    gErrors.emplace_back(s);
}

class SimTest : public ::testing::Test {
protected:
    void openBoard(const std::string& board, uint32_t serial = 50000001)
    {
        sim_ = std::make_unique<PrivateSimulator>(board, serial);
        ASSERT_TRUE(sim_->running()) << "VentrixSim did not start";
        reopen();
    }
    void reopen()
    {
        gErrors.clear();
        ASSERT_EQ(VENTRIXARM_SelectUSB(0), 0);
        const char* err = VENTRIXARM_OpenEx(nullptr, collectError);
        ASSERT_EQ(err, nullptr) << err;
    }
    void TearDown() override { VENTRIXARM_Close(); }

    static bool waitHalted(int ms = 5000)
    {
        for (int i = 0; i < ms; ++i) {
            if (VENTRIXARM_IsHalted() != 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void load(uint32_t addr, const unsigned char* image, size_t size)
    {
        ASSERT_EQ(VENTRIXARM_WriteMem(addr, static_cast<uint32_t>(size), image), static_cast<int>(size));
    }

    std::unique_ptr<PrivateSimulator> sim_;
};

}  // namespace ventrix::testing
