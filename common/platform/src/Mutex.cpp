#include "platform/Mutex.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

struct Mutex {
    std::recursive_timed_mutex lock;
    // Guarded by lock: who owns it and how often it was taken.
    std::thread::id owner;
    unsigned depth = 0;
};

Mutex* MUTEX_Create()
{
    return std::make_unique<Mutex>().release();
}

int MUTEX_Wait(Mutex* mutex, uint32_t milliseconds)
{
    if (!mutex)
        return 0;
    if (milliseconds == MUTEX_INFINITE)
        mutex->lock.lock();
    else if (!mutex->lock.try_lock_for(std::chrono::milliseconds(milliseconds)))
        return -1;
    mutex->owner = std::this_thread::get_id();
    ++mutex->depth;
    return 0;
}

int MUTEX_Release(Mutex* mutex)
{
    if (!mutex)
        return 0;
    // Only the owner may release; asking the lock first keeps a foreign
    // thread from reading owner while the holder changes it.
    if (!mutex->lock.try_lock())
        return -1;
    const bool owned = mutex->depth > 0 && mutex->owner == std::this_thread::get_id();
    if (owned && --mutex->depth == 0)
        mutex->owner = {};
    mutex->lock.unlock();
    if (!owned)
        return -1;
    mutex->lock.unlock();
    return 0;
}

void MUTEX_Close(Mutex* mutex)
{
    std::unique_ptr<Mutex> owned(mutex);
}
