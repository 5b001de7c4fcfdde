// The worker thread: keeps the debugger from timing out while the probe is
// busy. Around a long operation of the session thread it sends a minus
// character after 2000 ms and then every 750 ms; a memory write of an 'X'
// packet runs on it while the session thread waits and does the same.
#pragma once

#include "gdbserver/transport/DebuggerLink.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class KeepAliveWorker {
public:
    explicit KeepAliveWorker(DebuggerLink& debugger);
    ~KeepAliveWorker();
    KeepAliveWorker(const KeepAliveWorker&) = delete;
    KeepAliveWorker& operator=(const KeepAliveWorker&) = delete;

    // Runs job on the worker and returns its result. A quick job's reply
    // carries the packet's acknowledgement; a slow one acknowledges long
    // before the debugger would send the packet again.
    uint32_t runWhileWaiting(const std::function<uint32_t()>& job);

private:
    friend class KeepAlive;
    void setKeepAlive(bool on);
    void loop();

    DebuggerLink& debugger_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool keepAlive_ = false;                          // a long operation runs: send '-' now and then
    const std::function<uint32_t()>* job_ = nullptr;  // waits for the worker
    uint32_t result_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

// Brackets an operation that may keep the probe busy: the worker sends
// keep-alive characters to the debugger while it lasts.
class KeepAlive {
public:
    explicit KeepAlive(KeepAliveWorker& worker) : worker_(worker) { worker_.setKeepAlive(true); }
    ~KeepAlive() { worker_.setKeepAlive(false); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    KeepAliveWorker& worker_;
};
