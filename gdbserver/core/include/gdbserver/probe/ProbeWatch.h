// The probe thread's work: opening the probe, connecting the target with a
// three-attempt retry ladder, watching the supply voltage, and closing the
// probe again after an error line.
#pragma once

#include "gdbserver/ProbeLink.h"
#include "gdbserver/ServerState.h"
#include "gdbserver/StopRequest.h"
#include "gdbserver/targetcontrol/TargetControl.h"

#include <functional>

class ProbeWatch {
public:
    // Closes the probe whenever the probe lock is released after a deferred
    // close was requested.
    ProbeWatch(ProbeLink& probe, ServerConfig& config, ServerStatus& status, TargetControl& target);

    // Opens the probe with the configured attachment (takes the probe
    // lock). logFailure: the library's reason is an error line.
    bool open(bool logFailure);
    void close();  // caller holds the probe lock
    // One attempt, once the supply has been seen twice in a row; after a
    // failure the next attempts reset the target first.
    void connectTarget();  // caller holds the probe lock
    // Whether the target is still connected (it is dropped when the supply
    // is too low).
    bool checkSupplyVoltage();  // caller holds the probe lock
    // After an error line: closes the probe at once when the probe lock is
    // free, else when it is next released.
    void closeAfterError();

    // The probe thread: keeps the probe open and the target connected until
    // stop is requested; targetLost runs when the supply has gone.
    void run(StopRequest& stop, const std::function<void()>& targetLost);

private:
    ProbeLink& probe_;
    ServerConfig& config_;
    ServerStatus& status_;
    TargetControl& target_;
};
