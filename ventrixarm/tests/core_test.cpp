// A core on its own, without a board: run control against the engine.
#include "core/CortexMCore.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace ventrix::sim {
namespace {

constexpr uint32_t kRam = 0x20000000, kDevice = 0x40000000, kCounter = kRam + 0x100;

struct CountingDevice {
    std::atomic<uint32_t> writes{0};
    static uint64_t read(uc_engine*, uint64_t, unsigned, void*) { return 0; }
    static void write(uc_engine*, uint64_t, unsigned, uint64_t, void* user)
    {
        auto* d = static_cast<CountingDevice*>(user);
        ++d->writes;
        // A slow device: a parker is likely to arrive during the access.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {}
    }
};

// A probe access parks the engine; one that arrives while the core writes
// to a device must not make the core repeat the write.
TEST(CoreRunControl, ParkingDuringADeviceAccessDoesNotRepeatIt)
{
    CortexMCore core(CoreKind::CortexM3, {});
    ASSERT_TRUE(core.ok());
    void* ram = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(ram, MAP_FAILED);
    ASSERT_TRUE(core.mapMemory({kRam, 0x10000, static_cast<uint8_t*>(ram), true}));
    CountingDevice device;
    ASSERT_TRUE(core.mapMmio(kDevice, 0x1000, &CountingDevice::read, &CountingDevice::write, &device));
    // loop: str r0, [r1]; adds r2, #1; str r2, [r3]; b loop
    const uint16_t loop[] = {0x6008, 0x3201, 0x601A, 0xE7FB};
    ASSERT_TRUE(core.writeMemory(kRam, reinterpret_cast<const uint8_t*>(loop), sizeof loop));
    core.reset(true);
    ASSERT_TRUE(core.writeReg(1, kDevice) && core.writeReg(2, 0) && core.writeReg(3, kCounter)
                && core.writeReg(15, kRam));
    core.go({});
    uint32_t counted = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counted < 2000 && std::chrono::steady_clock::now() < deadline) {
        core.readMemory(kCounter, reinterpret_cast<uint8_t*>(&counted), 4);
        std::this_thread::sleep_for(std::chrono::microseconds(1));
    }
    ASSERT_TRUE(core.halt());
    ASSERT_TRUE(core.readMemory(kCounter, reinterpret_cast<uint8_t*>(&counted), 4));
    uint32_t pc = 0;
    ASSERT_TRUE(core.readReg(15, pc));
    // Halted after the store to the device and before the count, the device saw one more.
    const uint32_t pending = (pc & ~1u) == kRam + 2 || (pc & ~1u) == kRam + 4 ? 1 : 0;
    EXPECT_GE(counted, 2000u);
    EXPECT_EQ(device.writes.load(), counted + pending);
    munmap(ram, 0x10000);
}

}  // namespace
}  // namespace ventrix::sim
