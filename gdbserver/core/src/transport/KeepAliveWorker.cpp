/*
 * Runs a job on a worker thread while the caller waits, sending keep-alive bytes to the debugger
 * when the job takes long, and sends them on its own while keepAlive_ is on. Caller and worker
 * share job_, result_, keepAlive_ and quit_ under lock_, and one condition variable wakes both
 * sides.
 */
#include "gdbserver/transport/KeepAliveWorker.h"

#include <chrono>

namespace {

// The first keep-alive comes after 2000 ms of waiting, later ones every 750 ms.
constexpr auto firstKeepAlive = std::chrono::milliseconds(2000);
constexpr auto nextKeepAlive = std::chrono::milliseconds(750);

}  // namespace

KeepAliveWorker::KeepAliveWorker(DebuggerLink& debugger) : debugger_(debugger), thread_([this] { loop(); }) {}

KeepAliveWorker::~KeepAliveWorker()
{
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    // join waits for loop to return, so a running job finishes before destruction completes.
    thread_.join();
}

void KeepAliveWorker::setKeepAlive(bool on)
{
    {
        std::lock_guard guard(lock_);
        keepAlive_ = on;
    }
    wake_.notify_all();
}

// Requests are states, not counted signals: a job is done exactly once while
// its caller waits, and the keep-alive lasts while it is on.
void KeepAliveWorker::loop()
{
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return job_ || keepAlive_ || quit_; });
        if (quit_)
            return;
        if (job_) {
            const auto& job = *job_;
            // The lock is released while the job runs so the caller can send keep-alives; job_
            // stays set until the result is stored.
            lock.unlock();
            const uint32_t result = job();
            lock.lock();
            result_ = result;
            job_ = nullptr;
            wake_.notify_all();
            continue;
        }
        auto timeout = firstKeepAlive;
        // wait_for returns false on timeout while keep-alive is still on and nothing else is due,
        // so each timeout sends one byte.
        while (!wake_.wait_for(lock, timeout, [this] { return !keepAlive_ || job_ || quit_; })) {
            lock.unlock();
            debugger_.sendKeepAlive();
            lock.lock();
            timeout = nextKeepAlive;
        }
    }
}

uint32_t KeepAliveWorker::runWhileWaiting(const std::function<uint32_t()>& job)
{
    std::unique_lock lock(lock_);
    job_ = &job;
    wake_.notify_all();
    const auto done = [this] { return job_ == nullptr; };
    constexpr auto ackDelay = std::chrono::milliseconds(20);
    // A job still running after 20 ms gets the pending acknowledgement flushed, so the debugger
    // sees its packet was received.
    if (!wake_.wait_for(lock, ackDelay, done)) {
        lock.unlock();
        debugger_.flushAck();
        lock.lock();
    }
    // The 20 ms already waited counts, so the first keep-alive still comes 2000 ms after the job
    // was posted.
    auto timeout = firstKeepAlive - ackDelay;
    while (!wake_.wait_for(lock, timeout, done)) {
        lock.unlock();
        debugger_.sendKeepAlive();
        lock.lock();
        timeout = nextKeepAlive;
    }
    return result_;
}
