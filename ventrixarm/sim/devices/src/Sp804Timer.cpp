/*
 * Models a two-timer SP804 block: writes to its registers set each timer's load and control, and
 * `configure` turns these into the settings of the timer's down counter. `advance` converts
 * elapsed nanoseconds into clock ticks once and gives the same ticks to both timers. Each timer
 * passes the ticks through its prescaler and latches `raw` when its counter hits zero.
 * `updateLine` then drives the interrupt line high while any timer has a raw, enabled interrupt.
 * `nsUntilEvent` runs the same arithmetic backwards so the scheduler knows when the next interrupt
 * will rise.
 */
#include "devices/Sp804Timer.h"

#include "JsonNumber.h"

#include <algorithm>

namespace ventrix::sim::devices {
namespace {

// Registers of timer n at n * 0x20, and the identification registers.
constexpr uint32_t kTimerStride = 0x20, kLoad = 0x00, kValue = 0x04, kControl = 0x08, kIntClr = 0x0C, kRis = 0x10,
                   kMis = 0x14, kBgLoad = 0x18;
constexpr uint32_t kPeriphId = 0xFE0;
constexpr uint8_t kIds[8] = {0x04, 0x18, 0x14, 0x00, 0x0D, 0xF0, 0x05, 0xB1};  // PeriphID0-3, PCellID0-3

// Control register bits.
constexpr uint32_t kOneShot = 1u << 0, kSize32 = 1u << 1, kPrescaleShift = 2, kIntEnable = 1u << 5, kPeriodic = 1u << 6,
                   kEnable = 1u << 7;
constexpr uint32_t kControlReset = kIntEnable;

}  // namespace

std::unique_ptr<Sp804Timer> Sp804Timer::create(const nlohmann::json& entry, Endian endian, std::string& error)
{
    // With no "clockHz" key the timer runs at 1 MHz.
    uint64_t hz = 1'000'000;
    if (!optionalJsonFrequency(entry, "clockHz", hz)) {
        error = "\"clockHz\" must be a frequency in Hz";
        return nullptr;
    }
    return std::make_unique<Sp804Timer>(hz, endian);
}

// `clock_` converts between input time in nanoseconds (1e9 per second) and timer clock ticks.
Sp804Timer::Sp804Timer(uint64_t clockHz, Endian endian) : WordRegisterDevice(endian), clock_(clockHz, 1'000'000'000)
{
    reset();
}

unsigned Sp804Timer::Timer::divider() const
{
    const uint32_t pre = (control >> kPrescaleShift) & 3;
    // Prescale bits 3:2 select the divider: 0 gives 1, 1 gives 16, and both 2 and 3 give 256.
    return pre == 0 ? 1 : pre == 1 ? 16 : 256;
}

bool Sp804Timer::Timer::enabled() const
{
    return (control & kEnable) != 0;
}
bool Sp804Timer::Timer::masked() const
{
    return raw && (control & kIntEnable);
}

void Sp804Timer::Timer::configure()
{
    // Reconfiguring changes the counter's limits and mode but not its current value; only `load`
    // in `writeWord` restarts it.
    counter.setMax((control & kSize32) ? 0xFFFFFFFFu : 0xFFFFu);
    counter.setReload(load);
    // One-shot takes precedence over periodic; with neither bit set the counter runs free and
    // wraps.
    counter.setAtZero((control & kOneShot)    ? DownCounter::AtZero::Stop
                      : (control & kPeriodic) ? DownCounter::AtZero::Reload
                                              : DownCounter::AtZero::Wrap);
}

void Sp804Timer::Timer::count(uint64_t ticks)
{
    if (!enabled())
        return;
    // Ticks short of a whole divider carry over to the next call. Example: divider 16, 10 carried
    // and 20 new ticks make 30, so the counter takes one step and 14 carry over.
    const uint64_t total = prescaled + ticks;
    prescaled = total % divider();
    if (counter.count(total / divider()))
        raw = true;
}

// Prescaled ticks until the masked interrupt next rises; kNever when it will not.
uint64_t Sp804Timer::Timer::ticksToEvent() const
{
    if (!enabled() || raw || !(control & kIntEnable))
        return kNever;
    const uint64_t steps = counter.ticksToZero();
    // Example: 3 counter steps left, divider 16 and 5 ticks already carried give 3*16-5 = 43
    // ticks.
    return steps == DownCounter::kNever ? kNever : steps * divider() - prescaled;
}

void Sp804Timer::reset()
{
    for (auto& t : timers_) {
        t = Timer{};
        t.control = kControlReset;
        t.configure();
        // `configure` runs before the load so the counter is loaded under its new maximum.
        t.counter.load(0xFFFFFFFFu);
    }
    clock_.reset();
    updateLine();
}

bool Sp804Timer::connectInterrupt(const InterruptLine& line)
{
    line_ = line;
    updateLine();
    return true;
}

void Sp804Timer::updateLine()
{
    // Both timers share one line, so it stays high while either has a masked interrupt.
    line_.set(std::any_of(timers_.begin(), timers_.end(), [](const Timer& t) { return t.masked(); }));
}

void Sp804Timer::advance(uint64_t ns)
{
    const uint64_t ticks = clock_.convert(ns);
    for (auto& t : timers_)
        t.count(ticks);
    updateLine();
}

uint64_t Sp804Timer::nsUntilEvent() const
{
    uint64_t ticks = kNever;
    for (const auto& t : timers_)
        ticks = std::min(ticks, t.ticksToEvent());
    return ticks == kNever ? kNever : clock_.inputFor(ticks);
}

uint32_t Sp804Timer::readWord(uint32_t offset)
{
    if (offset >= kPeriphId)
        return kIds[(offset - kPeriphId) / 4];
    if (offset >= 2 * kTimerStride)
        return 0;  // integration test registers
    const Timer& t = timers_[offset / kTimerStride];
    switch (offset % kTimerStride) {
    case kLoad:
    // Both offsets read the one stored load value.
    case kBgLoad: return t.load;
    case kValue: return t.counter.value();
    case kControl: return t.control;
    case kRis: return t.raw ? 1 : 0;
    case kMis: return t.masked() ? 1 : 0;
    default: return 0;
    }
}

void Sp804Timer::writeWord(uint32_t offset, uint32_t value)
{
    if (offset >= 2 * kTimerStride)
        return;
    Timer& t = timers_[offset / kTimerStride];
    switch (offset % kTimerStride) {
    case kLoad:  // restarts the counter at once; 0 interrupts at once
        t.load = value;
        t.configure();
        t.counter.load(value);
        // Dropping carried prescaler ticks makes the new count start on a full divider period.
        t.prescaled = 0;
        if (value == 0)
            t.raw = true;
        break;
    case kBgLoad:  // the next reload only
        t.load = value;
        t.configure();
        break;
    case kControl:
        // Only the low 8 control bits are kept.
        t.control = value & 0xFF;
        t.configure();
        break;
    case kIntClr: t.raw = false; break;
    default: break;
    }
    // Runs after every write, so changes to control, load or interrupt clear reach the line at
    // once.
    updateLine();
}

}  // namespace ventrix::sim::devices
