// The probe lock: one holder at a time across all threads of this process
// and all running server instances.
//
// Inside the process a mutex serialises the threads; across processes an
// exclusive flock on a lock file does, which the kernel releases when its
// holder dies, so a crashed server never blocks the next one. Not re-entrant.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ProbeLock {
public:
    // lockFile empty: this process only.
    explicit ProbeLock(std::string lockFile);
    ~ProbeLock();
    ProbeLock(const ProbeLock&) = delete;
    ProbeLock& operator=(const ProbeLock&) = delete;

    void acquire();
    // Zero wait; also false when the calling thread holds the lock already.
    bool tryAcquire();
    // Runs the deferred close first when one was requested.
    void release();

    // Work to run at the next release after requestDeferred() (closing the
    // probe after an error line that came while the lock was held). Set it
    // before the lock is first used.
    void setDeferredAction(std::function<void()> action);
    void requestDeferred() { deferredRequested_ = true; }  // any thread

    // "VentrixGDBServer.lock" in the runtime folder.
    static std::string defaultLockFile();

private:
    std::mutex threads_;
    std::atomic<std::thread::id> owner_{};
    int fd_ = -1;
    std::function<void()> deferredAction_;
    std::atomic<bool> deferredRequested_{false};
};

// Holds the probe lock for a scope.
class ProbeLockGuard {
public:
    explicit ProbeLockGuard(ProbeLock& lock) : lock_(lock) { lock_.acquire(); }
    ~ProbeLockGuard() { lock_.release(); }
    ProbeLockGuard(const ProbeLockGuard&) = delete;
    ProbeLockGuard& operator=(const ProbeLockGuard&) = delete;

private:
    ProbeLock& lock_;
};
