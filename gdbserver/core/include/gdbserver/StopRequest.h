// The request to stop the server's threads: their loops test it between
// passes and wait on it between probe polls.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class StopRequest {
public:
    void request()
    {
        {
            std::lock_guard guard(lock_);
            requested_ = true;
        }
        wake_.notify_all();
    }
    void clear() { requested_ = false; }
    bool requested() const { return requested_; }
    // Waits up to pause for a request; true when there is one.
    bool waitFor(std::chrono::milliseconds pause)
    {
        std::unique_lock wait(lock_);
        return wake_.wait_for(wait, pause, [this] { return requested_.load(); });
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> requested_{false};
};
