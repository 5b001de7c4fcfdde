// VentrixGDBServer without its window ("-nogui"): the log goes to stdout and
// the server runs until SIGINT or SIGTERM.
#include "ServerProgram.h"

#include "gdbserver/GdbLog.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace {

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

void GDBSERVER_BlockStopSignals()
{
    // Every thread started from here on leaves these signals to sigwait.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int GDBSERVER_RunConsole(ServerProgram& program)
{
    const sigset_t signals = stopSignals();

    GDBLOG_SetEcho(stdout);
    program.start();
    // A watcher ends the wait when the listener could not be opened.
    std::thread watcher([&] {
        while (!program.server().listenerFailed() && !program.stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (program.server().listenerFailed())
            ::kill(::getpid(), SIGTERM);
    });
    int signal = 0;
    sigwait(&signals, &signal);
    program.stop();
    watcher.join();
    GDBLOG_SetEcho(nullptr);
    return program.server().listenerFailed() ? 1 : 0;
}
