// The timer models against their manuals: periods, modes, prescalers and the
// interrupt request, on the board's nanoseconds.
#include "InterruptProbe.h"
#include "devices/ColdFirePit.h"
#include "devices/Sp804Timer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ventrix::sim::devices {
namespace {

constexpr uint32_t kLoad = 0x00, kValue = 0x04, kControl = 0x08, kIntClr = 0x0C, kRis = 0x10, kMis = 0x14,
                   kBgLoad = 0x18, kTimer2 = 0x20;
constexpr uint32_t kEnable = 0x80, kPeriodic = 0x40, kIntEnable = 0x20, kSize32 = 0x02, kOneShot = 0x01;
constexpr uint64_t kTickNs = 1000;  // a 1 MHz timer clock

struct Sp804 {
    Sp804() : timer(1'000'000, Endian::Little) { timer.connectInterrupt(InterruptLine(&probe, 4)); }
    bool line() const { return probe.lines[4]; }
    Sp804Timer timer;
    InterruptProbe probe;
};

TEST(Sp804Timer, PeriodicModeInterruptsEveryLoadPlusOneTicks)
{
    Sp804 t;
    EXPECT_EQ(t.timer.read(kControl, 4), kIntEnable);  // reset value
    EXPECT_EQ(t.timer.read(kValue, 4), 0xFFFFu);       // the 16-bit counter
    t.timer.write(kLoad, 4, 9);
    t.timer.write(kControl, 4, kEnable | kPeriodic | kIntEnable | kSize32);
    EXPECT_EQ(t.timer.nsUntilEvent(), 9 * kTickNs);
    t.timer.advance(9 * kTickNs - 1);
    EXPECT_EQ(t.timer.read(kValue, 4), 1u);
    EXPECT_FALSE(t.line());
    t.timer.advance(1);
    EXPECT_EQ(t.timer.read(kValue, 4), 0u);
    EXPECT_TRUE(t.line());
    EXPECT_EQ(t.timer.read(kRis, 4), 1u);
    EXPECT_EQ(t.timer.read(kMis, 4), 1u);
    EXPECT_EQ(t.timer.nsUntilEvent(), BusDevice::kNever);  // the request stands until cleared
    t.timer.advance(kTickNs);
    EXPECT_EQ(t.timer.read(kValue, 4), 9u);  // reloaded
    t.timer.write(kIntClr, 4, 0);
    EXPECT_FALSE(t.line());
    EXPECT_EQ(t.timer.nsUntilEvent(), 9 * kTickNs);
    t.timer.advance(25 * kTickNs);  // two periods of 10 in one step: still one request
    EXPECT_TRUE(t.line());
    EXPECT_EQ(t.timer.read(kValue, 4), 4u);
}

TEST(Sp804Timer, FreeRunningWrapsOneShotStopsAndBackgroundLoadWaits)
{
    Sp804 t;
    t.timer.write(kLoad, 4, 3);
    t.timer.write(kControl, 4, kEnable | kIntEnable);  // free-running, 16-bit
    t.timer.advance(3 * kTickNs);
    EXPECT_TRUE(t.line());
    t.timer.advance(kTickNs);
    EXPECT_EQ(t.timer.read(kValue, 4), 0xFFFFu);  // wraps to its maximum, not to Load
    t.timer.write(kIntClr, 4, 0);

    t.timer.write(kControl, 4, kEnable | kIntEnable | kOneShot | kSize32);
    t.timer.write(kLoad, 4, 5);
    t.timer.advance(5 * kTickNs);
    EXPECT_TRUE(t.line());
    t.timer.write(kIntClr, 4, 0);
    t.timer.advance(100 * kTickNs);
    EXPECT_EQ(t.timer.read(kValue, 4), 0u);  // halted at 0
    EXPECT_FALSE(t.line());
    EXPECT_EQ(t.timer.nsUntilEvent(), BusDevice::kNever);

    t.timer.write(kControl, 4, kEnable | kPeriodic | kSize32);  // interrupt masked
    t.timer.write(kLoad, 4, 10);
    t.timer.write(kBgLoad, 4, 2);  // takes effect at the next reload only
    EXPECT_EQ(t.timer.read(kValue, 4), 10u);
    EXPECT_EQ(t.timer.read(kLoad, 4), 2u);
    t.timer.advance(11 * kTickNs);
    EXPECT_EQ(t.timer.read(kValue, 4), 2u);
    EXPECT_EQ(t.timer.read(kRis, 4), 1u);
    EXPECT_EQ(t.timer.read(kMis, 4), 0u);
    EXPECT_FALSE(t.line());
    EXPECT_EQ(t.timer.nsUntilEvent(), BusDevice::kNever);
}

TEST(Sp804Timer, PrescalersSecondTimerAndIdentification)
{
    Sp804 t;
    const std::pair<uint32_t, uint64_t> prescales[] = {{0x0, 1}, {0x4, 16}, {0x8, 256}};
    for (auto [bits, divider] : prescales) {
        t.timer.write(kTimer2 + kIntClr, 4, 0);
        t.timer.write(kTimer2 + kControl, 4, kEnable | kPeriodic | kIntEnable | kSize32 | bits);
        t.timer.write(kTimer2 + kLoad, 4, 4);
        EXPECT_EQ(t.timer.nsUntilEvent(), 4 * divider * kTickNs) << divider;
        t.timer.advance(4 * divider * kTickNs - 1);
        EXPECT_FALSE(t.line());
        t.timer.advance(1);
        EXPECT_TRUE(t.line()) << divider;  // TIMINTC: either timer
        EXPECT_EQ(t.timer.read(kMis, 4), 0u);
    }
    t.timer.write(kLoad, 4, 0);  // a Load of 0 interrupts at once
    EXPECT_EQ(t.timer.read(kRis, 4), 1u);
    const uint32_t ids[] = {0x04, 0x18, 0x14, 0x00, 0x0D, 0xF0, 0x05, 0xB1};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(t.timer.read(0xFE0 + 4 * i, 4), ids[i]);
    t.timer.reset();
    EXPECT_FALSE(t.line());
    EXPECT_EQ(t.timer.read(kTimer2 + kControl, 4), kIntEnable);
}

// MCF5282 PIT: PCSR bits.
constexpr uint16_t kEn = 0x1, kRld = 0x2, kPif = 0x4, kPie = 0x8, kOvw = 0x10;
constexpr uint64_t kPitTickNs = 25;  // 40 MHz

struct Pit {
    Pit() : pit(40'000'000) { pit.connectInterrupt(InterruptLine(&probe, 55)); }
    bool line() const { return probe.lines[55]; }
    ColdFirePit pit;
    InterruptProbe probe;
};

TEST(ColdFirePit, ReloadsOrRollsOverAndRequestsWithPie)
{
    Pit t;
    EXPECT_EQ(t.pit.read(2, 2), 0xFFFFu);  // PMR after reset
    t.pit.write(2, 2, 99);
    t.pit.write(0, 2, kEn | kRld | kPie);  // enabling loads PMR
    EXPECT_EQ(t.pit.read(4, 2), 99u);
    EXPECT_EQ(t.pit.nsUntilEvent(), 99 * kPitTickNs);
    t.pit.advance(99 * kPitTickNs);
    EXPECT_EQ(t.pit.read(0, 2) & kPif, kPif);
    EXPECT_TRUE(t.line());
    t.pit.advance(kPitTickNs);
    EXPECT_EQ(t.pit.read(4, 2), 99u);             // RLD: PMR again
    t.pit.write(0, 2, kEn | kRld | kPie | kPif);  // writing PIF clears it
    EXPECT_FALSE(t.line());

    t.pit.write(0, 2, kEn | kPie);  // without RLD it rolls over
    t.pit.advance(99 * kPitTickNs);
    EXPECT_TRUE(t.line());
    t.pit.advance(kPitTickNs);
    EXPECT_EQ(t.pit.read(4, 2), 0xFFFFu);
    t.pit.write(0, 2, kEn | kPif);  // PIF without PIE: no request
    t.pit.advance(0x10000 * kPitTickNs);
    EXPECT_EQ(t.pit.read(0, 2) & kPif, kPif);
    EXPECT_FALSE(t.line());
}

TEST(ColdFirePit, PrescalerAndOverwrite)
{
    Pit t;
    t.pit.write(2, 2, 10);
    t.pit.write(0, 2, 0x0300 | kEn | kRld | kPie);  // PRE 3: every 8 clocks
    EXPECT_EQ(t.pit.nsUntilEvent(), 10 * 8 * kPitTickNs);
    t.pit.advance(8 * kPitTickNs);
    EXPECT_EQ(t.pit.read(4, 2), 9u);
    t.pit.write(2, 2, 50);  // without OVW the counter goes on
    EXPECT_EQ(t.pit.read(4, 2), 9u);
    t.pit.write(0, 2, 0x0300 | kEn | kRld | kPie | kOvw);
    t.pit.write(2, 2, 40);  // with OVW it takes the modulus at once
    EXPECT_EQ(t.pit.read(4, 2), 40u);
    EXPECT_EQ(t.pit.read(0, 4), (0x0300u | kEn | kRld | kPie | kOvw) << 16 | 40u);  // PCSR:PMR, big endian
    t.pit.reset();
    EXPECT_EQ(t.pit.read(0, 2), 0u);
    EXPECT_EQ(t.pit.nsUntilEvent(), BusDevice::kNever);
}

}  // namespace
}  // namespace ventrix::sim::devices
