/*
 * Milliseconds on a steady clock, counted from the first TIME_GetMs call and cut to 32 bits, so
 * they wrap after about 49.7 days.
 */
#include "platform/Time.h"

#include <chrono>
#include <thread>

uint32_t TIME_GetMs()
{
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point origin = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin);
    return static_cast<uint32_t>(elapsed.count());
}

void TIME_Sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
