// The GDB server without its window: the probe and target connection, the
// debugger session with its packet handlers, monitor commands, script files
// and semihosting, and the session, probe and worker threads.
//
// Every probe access goes through the VentrixArm table handed in (the
// run-time binding in programs, a fake in tests) and runs inside the probe
// lock. Handlers run on the session thread.
#pragma once

#include "gdbserver/ProbeLock.h"
#include "gdbserver/RspConnection.h"
#include "gdbserver/ServerState.h"
#include "probe/VentrixArmBinding.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Results of GdbServer::executeCommand.
inline constexpr int MONITOR_UNKNOWN = -1;
inline constexpr int MONITOR_HELP = 0;
inline constexpr int MONITOR_EXECUTED = 1;

inline constexpr size_t GDB_REGISTER_CACHE_SIZE = 168;
inline constexpr int GDB_NUM_REGISTERS = 26;
// Debugger register numbers of the ARM target description: R0 to R15, F0 to
// F7, FPS, then CPSR (xPSR on Cortex-M).
inline constexpr int GDB_REG_SP = 13;
inline constexpr int GDB_REG_PC = 15;
inline constexpr int GDB_REG_CPSR = 25;
inline constexpr uint32_t SEMIHOSTING_CONSOLE_HANDLE = 0xFFFFFF00;

// Offset of a debugger register number in the cache: R0 to PC 4 bytes each,
// F0 to F7 12 bytes each, then FPS and CPSR.
constexpr size_t GDB_RegisterOffset(int number)
{
    if (number < 16)
        return static_cast<size_t>(4 * number);
    if (number < 24)
        return static_cast<size_t>(12 * number - 128);
    return number == 24 ? 160 : 164;
}

// While one exists on a thread, probe-library errors of that thread are not
// error lines: the caller reports the failure itself (a debugger's memory
// read of an unmapped address must not end its session).
class QuietProbeErrors {
public:
    QuietProbeErrors();
    ~QuietProbeErrors();
    QuietProbeErrors(const QuietProbeErrors&) = delete;
    QuietProbeErrors& operator=(const QuietProbeErrors&) = delete;
};

class GdbServer {
public:
    GdbServer(const VentrixArm& arm, std::string lockFile);
    ~GdbServer();
    GdbServer(const GdbServer&) = delete;
    GdbServer& operator=(const GdbServer&) = delete;

    ServerConfig& config() { return config_; }
    ServerStatus& status() { return status_; }
    ProbeLock& probeLock() { return lock_; }

    // "Tavrin Ventrix GDB Server V4.08l" (the window title and log banner).
    static std::string banner();
    // Banner and probe-library version lines at start-up.
    void logStartBanner();

    // Threads. start() runs the session thread (command line, listener,
    // sessions), the probe thread and the worker; stop() ends them all.
    void start(std::vector<std::string> arguments);
    void probeLoop();
    void sessionLoop(std::vector<std::string> arguments);
    void stop();
    // Set when the listener could not be opened (the program then exits 1).
    bool listenerFailed() const { return listenerFailed_; }
    // The port actually listened on (after the command line), 0 before.
    int listeningPort() const { return listeningPort_; }

    // Command-line arguments (after the program name), processed in order.
    void processCommandLine(const std::vector<std::string>& arguments);

    // Probe and target connection (probe thread).
    bool openProbe(bool logFailure);
    void closeProbe();          // caller holds the probe lock
    void connectTarget();       // caller holds the probe lock
    bool checkSupplyVoltage();  // caller holds the probe lock
    bool probeOpen() const { return probeOpen_; }
    bool targetConnected() const { return targetConnected_; }
    // The window's "Connect" button: the end-of-session clean-up.
    void resetConnectAttempts();
    void setEndian(int endian);  // window byte-order list

    // One debugger session over an accepted connection: preparation, "-xc"
    // script, packet loop, end of session.
    void runSession(int socket, uint32_t address);
    // Handles one received packet; replies through the session connection.
    void handlePacket(std::string_view packet);
    // One pass of the halt poll (with semihosting); true when the core
    // stopped with a stop to report.
    bool pollHalt();

    // Monitor command interpreter.
    int executeCommand(std::string_view line, std::string& reply);
    void runScriptFile(const std::string& path);
    std::string helpText(std::string_view rest) const;

    // Ends the running session and closes the probe (after an error line).
    void closeAfterError();

private:
    struct Watch {
        int handle;
        uint32_t address;
    };
    struct Command;
    class Cursor;
    static const std::vector<Command>& commands();
    static const Command* findCommand(Cursor& cursor);

    // Session connection.
    int reply(std::string_view text);
    bool sessionOpen();
    void closeDebuggerConnection();
    void sendKeepAlive();
    void flushAck();
    void prepareSession();

    // Keep-alive worker.
    void workerLoop();
    void setKeepAlive(bool on);
    uint32_t writeOnWorker(uint32_t address, std::span<const uint8_t> data);

    // Brackets an operation that may keep the probe busy: the worker sends
    // keep-alive characters to the debugger while it lasts.
    class KeepAlive {
    public:
        explicit KeepAlive(GdbServer& server) : server_(server) { server_.setKeepAlive(true); }
        ~KeepAlive() { server_.setKeepAlive(false); }
        KeepAlive(const KeepAlive&) = delete;
        KeepAlive& operator=(const KeepAlive&) = delete;

    private:
        GdbServer& server_;
    };

    // Register cache (caller holds the probe lock).
    class RegisterMap;
    int mapRegister(int number);
    void refreshCache();
    void writeBackCache();
    void invalidateCache()
    {
        cacheValid_ = false;
        cacheDirty_ = false;
    }
    uint32_t cachedRegister(int number) const;
    void setCachedRegister(int number, uint32_t value);
    uint32_t readPC();
    bool bigEndian() const { return config_.Endian != 0; }

    // Target operations.
    bool readMemory(uint32_t address, std::span<uint8_t> data);
    uint32_t writeMemory(uint32_t address, std::span<const uint8_t> data);  // caller holds the lock
    uint32_t writeMemoryLocked(uint32_t address, std::span<const uint8_t> data);
    void startCore(int targetState);
    void halt();
    // How the core was started, which decides where a semihosting request
    // leaves it: a run goes on, a step ends.
    enum class Run { Continue, Step };
    bool haltPoll(Run run = Run::Continue);  // caller holds the probe lock
    void step();
    void reset(int type, int delay);  // below 0: keep the current type or delay
    bool setBreakpoint(uint32_t address, int size);
    bool removeBreakpoint(uint32_t address, int size);
    bool setWatchpoint(uint32_t address, int size, int type);
    bool removeWatchpoint(uint32_t address, int size);
    void removeAllBreakpoints() { removeAll(true, true); }  // caller holds the probe lock
    void removeAll(bool breakpoints, bool watchpoints);     // caller holds the probe lock
    bool removeByHandle(std::vector<Watch>& list, int handle, bool breakpoint);
    void endSessionCleanup();  // caller holds the probe lock
    void setSpeed(uint32_t kHz);

    // Packet handlers.
    void handleReadRegisters();
    void handleWriteRegisters(std::string_view args);
    void handleReadRegister(std::string_view args);
    void handleWriteRegister(std::string_view args);
    void handleReadMemory(std::string_view args);
    void handleWriteMemory(std::string_view args, bool binary);
    void takeResumeAddress(std::string_view args, bool withSignal);
    void handleContinue(std::string_view args, bool withSignal);
    void handleStep(std::string_view args, bool withSignal);
    void handleInterrupt();
    void handleBreakpoint(std::string_view args, bool insert);
    void handleQuery(std::string_view args);
    void handleMonitor(std::string_view hex);
    void handleThread(std::string_view packet);
    void sendStopReply(char letter);

    // Semihosting.
    void armVector();               // caller holds the probe lock
    bool semihostingStop(Run run);  // caller holds the lock; true: halted with a stop to report
    enum class SemihostingOutcome { Answered, PassOn, Stop };
    SemihostingOutcome semihostingOperation(uint32_t operation, uint32_t block);
    bool readBlock(uint32_t address, std::span<uint32_t> words);
    std::FILE* hostFile(uint32_t handle);
    uint32_t hostTime10ms() const;
    void closeHostFiles();

    const VentrixArm& arm_;
    ServerConfig config_;
    ServerStatus status_;
    ProbeLock lock_;

    std::atomic<bool> probeOpen_{false};
    std::atomic<bool> targetConnected_{false};
    bool firstSession_ = true;

    std::array<uint8_t, GDB_REGISTER_CACHE_SIZE> cache_{};
    bool cacheValid_ = false;
    bool cacheDirty_ = false;
    std::vector<Watch> breakpoints_;  // oldest first; searched from the newest
    std::vector<Watch> watchpoints_;

    std::mutex connectionLock_;
    RspConnection* connection_ = nullptr;  // written by the session thread under connectionLock_
    bool connectionClosed_ = false;        // guarded by connectionLock_
    std::thread::id sessionThreadId_;      // guarded by connectionLock_
    std::atomic<bool> endOfSession_{false};
    bool pendingInterrupt_ = false;

    // Worker thread.
    std::thread worker_;
    std::mutex workerLock_;
    std::condition_variable workerWake_;
    bool keepAlive_ = false;     // a long operation runs: send '-' now and then
    bool writePending_ = false;  // an 'X' write waits for the worker
    bool workerQuit_ = false;
    uint32_t workerAddress_ = 0;
    std::span<const uint8_t> workerData_;
    uint32_t workerResult_ = 0;

    // Threads and listener.
    std::thread sessionThread_;
    std::thread probeThread_;
    std::mutex exitLock_;
    std::condition_variable exitWake_;
    std::atomic<bool> exit_{false};
    std::atomic<int> listener_{-1};
    std::atomic<bool> listenerFailed_{false};
    std::atomic<int> listeningPort_{0};
    std::string scriptOnConnect_;

    // Semihosting.
    int vectorBreakpoint_ = 0;
    uint32_t vectorBreakpointAddress_ = 0;
    uint32_t runStart10ms_ = 0;
    std::map<uint32_t, std::FILE*> hostFiles_;
    uint32_t nextHostHandle_ = 1;
    int hostErrno_ = 0;
};
