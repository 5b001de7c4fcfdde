// Fixture: a private simulator with one board and the probe library open on it.
#pragma once

#include "VentrixARM.h"
#include "ventrixarm/PrivateSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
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
    // Runs an entry of the flash test program (flash_prog.S, ARM state, loaded
    // at `ram`, its stack below ram + 0x8000) with R0-R3 up to its stop 8
    // bytes on; its result in R0.
    int32_t runFlashRoutine(uint32_t ram, uint32_t entry, std::initializer_list<uint32_t> args)
    {
        EXPECT_EQ(VENTRIXARM_Halt(), 0);
        int r = 0;
        for (uint32_t a : args)
            EXPECT_EQ(VENTRIXARM_WriteReg(r++, a), 0);
        EXPECT_EQ(VENTRIXARM_WriteReg(5, ram + 0x8000), 0);
        EXPECT_EQ(VENTRIXARM_WriteReg(8, 0xD3), 0);
        EXPECT_EQ(VENTRIXARM_WriteReg(9, ram + entry), 0);
        const int bp = VENTRIXARM_SetBPEx(ram + entry + 8, VENTRIXARM_BP_MODE_ARM);
        VENTRIXARM_Go();
        EXPECT_TRUE(waitHalted(20000));
        EXPECT_EQ(VENTRIXARM_ReadReg(9), ram + entry + 8);
        VENTRIXARM_ClrBPEx(bp);
        return static_cast<int32_t>(VENTRIXARM_ReadReg(0));
    }

    std::unique_ptr<PrivateSimulator> sim_;
};

}  // namespace ventrix::testing
