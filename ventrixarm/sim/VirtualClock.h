// The time of a board's devices. Busy times (an erase, a PLL that locks) run
// on it, not on the host's clock: it moves on with every access of the core
// to a device, standing for the instructions the core executes around it,
// and with every probe access, standing for the time a probe request takes.
// A polling loop, of a program or of the probe, therefore always sees a busy
// device finish, and code that never touches a device costs nothing.
#pragma once

#include "devices/BusDevice.h"

#include <cstdint>
#include <vector>

namespace ventrix::sim {

class VirtualClock {
public:
    // coreAccessNs: what one device access of the core costs; probeAccessNs:
    // what one probe request to a device costs.
    VirtualClock(uint64_t coreAccessNs, uint64_t probeAccessNs)
        : coreAccessNs_(coreAccessNs), probeAccessNs_(probeAccessNs)
    {
    }

    void attach(devices::BusDevice& device) { devices_.push_back(&device); }
    uint64_t now() const { return now_; }

    void advance(uint64_t ns)
    {
        now_ += ns;
        for (auto* d : devices_)
            d->advance(ns);
    }
    void coreAccess() { advance(coreAccessNs_); }
    void probeAccess() { advance(probeAccessNs_); }

private:
    uint64_t coreAccessNs_, probeAccessNs_;
    uint64_t now_ = 0;
    std::vector<devices::BusDevice*> devices_;
};

}  // namespace ventrix::sim
