// Shows the progress of a file operation in status bar part 0, at most
// once every 76 ms however often the reader or writer reports.
#pragma once

#include "datafile/MemArea.h"

#include <cstdint>
#include <functional>
#include <optional>

class StatusProgress {
public:
    enum class Kind { Opening, Saving, Eliminating };
    using Clock = std::function<uint32_t()>;  // milliseconds, wrapping
    static constexpr uint32_t kIntervalMs = 76;

    explicit StatusProgress(Kind kind, Clock clock = {});

    void report(uint32_t address, uint32_t rangeCount);
    // A callback for the readers and writers; valid while this object lives.
    DataProgress callback()
    {
        return [this](uint32_t address, uint32_t rangeCount) { report(address, rangeCount); };
    }

private:
    Kind kind_;
    Clock clock_;
    std::optional<uint32_t> lastShown_;
};
