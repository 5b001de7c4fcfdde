// The probe as the server's threads share it: the probe library's function
// table, the probe lock that every use of the probe runs inside, and whether
// the probe is open and the target connected.
#pragma once

#include "gdbserver/ProbeLock.h"
#include "probe/VentrixArmBinding.h"

#include <atomic>
#include <string>

struct ProbeLink {
    ProbeLink(const VentrixArm& table, std::string lockFile) : arm(table), lock(std::move(lockFile)) {}

    const VentrixArm& arm;  // the run-time binding in programs, a fake in tests
    ProbeLock lock;
    std::atomic<bool> open{false};
    std::atomic<bool> targetConnected{false};
};

// While one exists on a thread, probe-library errors of that thread are not
// error lines: the caller reports the failure itself (a debugger's memory
// read of an unmapped address must not end its session).
class QuietProbeErrors {
public:
    QuietProbeErrors();
    ~QuietProbeErrors();
    QuietProbeErrors(const QuietProbeErrors&) = delete;
    QuietProbeErrors& operator=(const QuietProbeErrors&) = delete;

    // Whether one exists on the calling thread.
    static bool active();
};

// Runs a probe access whose failure the caller reports itself (access returns
// whether it succeeded); a failure leaves no error line and no error flag.
template <class Access>
bool accessQuietly(const VentrixArm& arm, Access&& access)
{
    QuietProbeErrors quiet;
    const bool done = access();
    if (!done)
        arm.ClrError();
    return done;
}
