/*
 * Formats the progress of an open, save or blank-elimination pass into status bar part 0. Reports
 * that arrive sooner than kIntervalMs after the last one shown are dropped. The clock is
 * TIME_GetMs when none is given.
 */
#include "StatusProgress.h"

#include "frame/Status.h"
#include "platform/Time.h"

#include <cstdio>

StatusProgress::StatusProgress(Kind kind, Clock clock) : kind_(kind), clock_(clock ? std::move(clock) : TIME_GetMs) {}

void StatusProgress::report(uint32_t address, uint32_t rangeCount)
{
    const uint32_t now = clock_();
    // The unsigned subtraction gives the right gap across a clock wrap, and the first report
    // always shows because lastShown_ is still empty.
    if (lastShown_ && now - *lastShown_ < kIntervalMs) {
        return;
    }
    lastShown_ = now;
    char text[96];
    switch (kind_) {
    case Kind::Opening:
        std::snprintf(text, sizeof text, "Opening data file (Address 0x%.8X, %u Ranges)", address, rangeCount);
        break;
    case Kind::Saving: std::snprintf(text, sizeof text, "Saving data file (Address 0x%.8X)", address); break;
    case Kind::Eliminating:
        std::snprintf(text, sizeof text, "Eliminating blank areas (Address 0x%.8X, %u Ranges)", address, rangeCount);
        break;
    }
    STATUS_SetText(text, 0);
}
