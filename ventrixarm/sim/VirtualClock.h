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

// Devices follow the time lazily: one device when the core or the probe
// reaches it, all of them before anything asks for their next event or
// their interrupt requests. A polling loop then costs the time of the device
// it polls, not of every device on the board.
class VirtualClock {
public:
    // probeAccessNs: what one probe request to a device costs.
    explicit VirtualClock(uint64_t probeAccessNs) : probeAccessNs_(probeAccessNs) {}

    // The device's handle for catchUp().
    size_t attach(devices::BusDevice& device)
    {
        devices_.push_back({&device, now_});
        return devices_.size() - 1;
    }
    uint64_t now() const { return now_; }

    void advance(uint64_t ns) { now_ += ns; }
    void probeAccess() { advance(probeAccessNs_); }
    // Brings a device, or every device, up to now.
    void catchUp(size_t device)
    {
        Attached& a = devices_[device];
        if (a.at != now_)
            a.device->advance(now_ - a.at);
        a.at = now_;
    }
    void catchUpAll()
    {
        for (size_t i = 0; i < devices_.size(); ++i)
            catchUp(i);
    }

private:
    struct Attached {
        devices::BusDevice* device;
        uint64_t at;  // the time the device has seen
    };
    uint64_t probeAccessNs_;
    uint64_t now_ = 0;
    std::vector<Attached> devices_;
};

}  // namespace ventrix::sim
