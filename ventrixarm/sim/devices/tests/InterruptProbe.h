// Records the interrupt request lines a device under test drives.
#pragma once

#include "devices/Interrupts.h"

#include <array>

namespace ventrix::sim::devices {

class InterruptProbe : public InterruptInputs {
public:
    unsigned interruptLines() const override { return kLines; }
    void setInterruptLine(unsigned line, bool asserted) override { lines[line] = asserted; }
    static constexpr unsigned kLines = 64;
    std::array<bool, kLines> lines{};
};

}  // namespace ventrix::sim::devices
