/*
 * Serialises use of the probe between threads with a mutex and between processes with an exclusive
 * flock on a shared lock file. acquire waits for both. tryAcquire gives up instead of waiting, and
 * it also gives up when the calling thread already holds the lock. release first runs the deferred
 * action once, if one was requested, and then drops the file lock and the mutex.
 */
#include "gdbserver/ProbeLock.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ProbeLock::ProbeLock(std::string lockFile)
{
    if (!lockFile.empty())
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

ProbeLock::~ProbeLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ProbeLock::acquire()
{
    threads_.lock();
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    owner_ = std::this_thread::get_id();
}

bool ProbeLock::tryAcquire()
{
    if (owner_ == std::this_thread::get_id() || !threads_.try_lock())
        return false;
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        threads_.unlock();
        return false;
    }
    owner_ = std::this_thread::get_id();
    return true;
}

void ProbeLock::release()
{
    if (deferredRequested_.exchange(false)) {
        if (deferredAction_)
            deferredAction_();
    }
    owner_ = std::thread::id();
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
    threads_.unlock();
}

void ProbeLock::setDeferredAction(std::function<void()> action)
{
    deferredAction_ = std::move(action);
}

std::string ProbeLock::defaultLockFile()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/VentrixGDBServer.lock";
    // Without a runtime directory, the user id in the name keeps each user's lock file apart.
    return "/tmp/VentrixGDBServer-" + std::to_string(::getuid()) + ".lock";
}
