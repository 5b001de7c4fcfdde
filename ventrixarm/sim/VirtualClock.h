// The time of a board's devices. Busy times (an erase, a PLL that locks) and
// timers run on it, not on the host's clock: it moves on with the cycles the
// core runs (see Core), with every probe access, standing for the time a probe
// request takes, and to a busy device's next change when the core does nothing
// but poll it (Board). A polling loop, of a program or of the probe, therefore
// always sees a busy device finish.
#pragma once

#include "devices/BusDevice.h"

#include <cstdint>
#include <vector>

namespace ventrix::sim {

class VirtualClock {
public:
    // probeAccessNs: what one probe request to a device costs.
    explicit VirtualClock(uint64_t probeAccessNs) : probeAccessNs_(probeAccessNs) {}

    void attach(devices::BusDevice& device) { devices_.push_back(&device); }
    uint64_t now() const { return now_; }

    void advance(uint64_t ns)
    {
        now_ += ns;
        for (auto* d : devices_)
            d->advance(ns);
    }
    void probeAccess() { advance(probeAccessNs_); }

private:
    uint64_t probeAccessNs_;
    uint64_t now_ = 0;
    std::vector<devices::BusDevice*> devices_;
};

}  // namespace ventrix::sim
