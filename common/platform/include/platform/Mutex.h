// Unnamed recursive mutexes with bounded waits.
//
// A null mutex is valid everywhere and never blocks, so code can run before
// its lock exists.
#pragma once

#include <cstdint>

struct Mutex;

inline constexpr uint32_t MUTEX_INFINITE = 0xFFFFFFFF;

Mutex* MUTEX_Create();
// Waits at most milliseconds (MUTEX_INFINITE: no limit). 0 when owned, -1 on time-out.
// The owning thread may wait again; each wait needs its own release.
int MUTEX_Wait(Mutex* mutex, uint32_t milliseconds);
// 0, or -1 when the calling thread does not own the mutex.
int MUTEX_Release(Mutex* mutex);
void MUTEX_Close(Mutex* mutex);

// Holds a mutex for a scope when the bounded wait succeeds.
class MutexLock {
public:
    MutexLock(Mutex* mutex, uint32_t milliseconds) : mutex_(mutex), locked_(MUTEX_Wait(mutex, milliseconds) == 0) {}
    ~MutexLock()
    {
        if (locked_)
            MUTEX_Release(mutex_);
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    bool locked() const { return locked_; }

private:
    Mutex* mutex_;
    bool locked_;
};
