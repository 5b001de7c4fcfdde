// Start-up, the session, probe and worker threads, the probe and target
// connection and the life of a debugger session.
#include "gdbserver/GdbServer.h"

#include "arch/CoreArch.h"
#include "gdbserver/GdbLog.h"
#include "probe/ProbeVersion.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Target supply threshold in mV. Below it, connectTarget waits and checkSupplyVoltage drops a
// connected target.
constexpr int lowVoltage = 1600;  // mV

void onProbeWarning(const char* text)
{
    GDBLOG_Warn("%s", text);
}

// Depth of QuietProbeErrors scopes on the current thread. Because it is per thread, a scope
// silences only the errors raised on its own thread.
thread_local int quietProbeErrors = 0;

void onProbeError(const char* text)
{
    if (quietProbeErrors == 0)
        GDBLOG_Error("%s", text);
}

void onProbeLog(const char* text)
{
    GDBLOGFILE_ProbeText(text);
}

// Matches case-insensitively, so "-PORT" matches "-port". The unsigned char cast keeps
// std::tolower defined for bytes above 127.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "123" or "0x7B"; false for anything else.
bool parsePort(const std::string& text, uint32_t& value)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Eight digits at most keep the result inside uint32_t: the largest accepted values are
    // 0xFFFFFFFF and 99999999.
    if (digits.empty() || digits.size() > 8)
        return false;
    value = 0;
    for (char c : digits) {
        // Letters count only in hex mode. For "0x7B", '7' gives 7, 'B' gives 'b' - 'a' + 10 = 11,
        // and the value is 7 * 16 + 11 = 123.
        const int d = std::isdigit(static_cast<unsigned char>(c))           ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                            : -1;
        if (d < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    return true;
}

// Pause after the given pass of the halt poll. A step or a short run ends
// within microseconds, so the first checks follow closely; a long run is
// checked every 20 ms. A byte from the debugger ends any pause at once.
std::chrono::microseconds haltPollPause(int pass)
{
    static constexpr std::chrono::microseconds quick[] = {
        std::chrono::microseconds(100), std::chrono::microseconds(200), std::chrono::microseconds(500),
        std::chrono::milliseconds(1),   std::chrono::milliseconds(2),   std::chrono::milliseconds(5),
        std::chrono::milliseconds(10)};
    // Passes 0 to 6 pause from 100 µs up to 10 ms, 18.8 ms in all; pass 7 and every later pass
    // pause 20 ms.
    return pass < static_cast<int>(std::size(quick)) ? quick[pass] : std::chrono::milliseconds(20);
}

}  // namespace

// Scopes nest: each one adds one, so errors stay quiet until the outermost scope is destroyed.
QuietProbeErrors::QuietProbeErrors()
{
    ++quietProbeErrors;
}

QuietProbeErrors::~QuietProbeErrors()
{
    --quietProbeErrors;
}

// The worker thread lives as long as the object, unlike the probe and session threads, which run
// between start() and stop(). The deferred action lets whoever holds the probe lock close the
// probe on release after an error.
GdbServer::GdbServer(const VentrixArm& arm, std::string lockFile) : arm_(arm), lock_(std::move(lockFile))
{
    lock_.setDeferredAction([this] { closeProbe(); });
    GDBLOG_SetErrorHandler([this] { closeAfterError(); });
    worker_ = std::thread([this] { workerLoop(); });
}

GdbServer::~GdbServer()
{
    stop();
    {
        std::lock_guard guard(workerLock_);
        // Set under workerLock_ so the worker cannot test its predicate and then miss this wake.
        workerQuit_ = true;
    }
    workerWake_.notify_all();
    worker_.join();
    // The handler captures this, so it is removed before the object goes away.
    GDBLOG_SetErrorHandler(nullptr);
    closeHostFiles();
}

std::string GdbServer::banner()
{
    char text[96];
    std::snprintf(text, sizeof text, "Tavrin %s %s%s", "Ventrix GDB Server", "V4.08l", "");
    return text;
}

void GdbServer::logStartBanner()
{
    GDBLOG_Out("%s\n\n\n", banner().c_str());
    int version;
    const char* built;
    {
        ProbeLockGuard guard(lock_);
        version = arm_.GetDLLVersion();
        built = arm_.GetCompileDateTime();
    }
    GDBLOG_Out("%s\n\n\n", PROBE_VersionLine(version, built ? built : "").c_str());
}

void GdbServer::processCommandLine(const std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool port = equalsNoCase(option, "-port");
        const bool script = equalsNoCase(option, "-x");
        const bool scriptOnConnect = equalsNoCase(option, "-xc");
        if (equalsNoCase(option, "-listenall")) {
            config_.ListenAll = 1;
            continue;
        }
        if (!port && !script && !scriptOnConnect)
            continue;
        if (i + 1 >= arguments.size()) {
            GDBLOG_Error("Missing command line parameter after command '%s'.", port ? "-port" : script ? "-x" : "-xc");
            continue;
        }
        const std::string& value = arguments[++i];
        uint32_t number;
        // A port that fails to parse or exceeds 0xFFFF ("0x10000" gives 65536) is ignored. A -x
        // script runs at once, before the listener opens. A -xc script is kept, cut to 259
        // characters, and run at every connection.
        if (port && parsePort(value, number) && number <= 0xFFFF)
            config_.Port = static_cast<int>(number);
        else if (script)
            runScriptFile(value);
        else if (scriptOnConnect)
            scriptOnConnect_ = value.substr(0, 259);
    }
}

// --- Threads ---------------------------------------------------------------

void GdbServer::start(std::vector<std::string> arguments)
{
    exit_ = false;
    probeThread_ = std::thread([this] { probeLoop(); });
    sessionThread_ = std::thread([this, args = std::move(arguments)] { sessionLoop(args); });
}

// Order matters. First exit_ is raised and probeLoop is woken. Then the listener and debugger
// sockets are shut down so that blocked waits return, and only then are the threads joined. A
// second call finds nothing joinable, so it neither closes the probe nor logs.
void GdbServer::stop()
{
    {
        std::lock_guard guard(exitLock_);
        exit_ = true;
    }
    exitWake_.notify_all();
    if (const int listener = listener_.load(); listener >= 0)
        ::shutdown(listener, SHUT_RDWR);
    {
        std::lock_guard guard(connectionLock_);
        if (connection_)
            connection_->shutdown();
    }
    const bool running = sessionThread_.joinable() || probeThread_.joinable();
    if (sessionThread_.joinable())
        sessionThread_.join();
    if (probeThread_.joinable())
        probeThread_.join();
    if (running) {
        ProbeLockGuard guard(lock_);
        if (probeOpen_)
            closeProbe();
        if (!listenerFailed_)  // the session thread has said so already
            GDBLOG_Out("Exiting...\n");
    }
}

// The first open logs its failure, and later retries on each pass are silent. While the probe is
// open, each pass either connects the target or watches its supply, under the probe lock.
void GdbServer::probeLoop()
{
    if (!openProbe(true))
        GDBLOG_Error("Can not connect to Ventrix.");
    while (!exit_) {
        if (!probeOpen_) {
            openProbe(false);
        } else {
            // A lost supply closes the debugger connection only after the probe lock is released.
            bool lost = false;
            {
                ProbeLockGuard guard(lock_);
                // probeOpen_ is tested again under the lock, because closeAfterError may have
                // closed the probe since the outer test.
                if (probeOpen_ && status_.TargetState < 2)
                    connectTarget();
                else if (probeOpen_)
                    lost = !checkSupplyVoltage();
            }
            if (lost)
                closeDebuggerConnection();
        }
        const auto pause = std::chrono::milliseconds(status_.DebuggerState == DEBUGGER_CONNECTED ? 1000 : 200);
        std::unique_lock wait(exitLock_);
        exitWake_.wait_for(wait, pause, [this] { return exit_.load(); });
    }
}

void GdbServer::sessionLoop(std::vector<std::string> arguments)
{
    processCommandLine(arguments);
    const int port = config_.Port;
    // Command-line options are applied before the port is read, so -port takes effect on this
    // listener.
    const int listener = RSP_OpenListener(port, config_.ListenAll != 0);
    if (listener < 0) {
        GDBLOG_Error("Failed to open listener port %d", port);
        GDBLOG_Out("Exiting...\n");
        listenerFailed_ = true;
        return;
    }
    listener_ = listener;
    listeningPort_ = port;
    GDBLOG_Out("Listening on TCP/IP port %d\n", port);
    while (!exit_) {
        status_.DebuggerState = DEBUGGER_WAITING;
        // Wait in short slices so that stop() is noticed without an accept error.
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 200) <= 0 || exit_)
            continue;
        uint32_t address = 0;
        const int socket = RSP_Accept(listener, &address);
        if (socket < 0) {
            // A failure during shutdown ends the loop quietly; any other failure is logged and
            // listening goes on.
            if (exit_)
                break;
            GDBLOG_Error("Attempt to connect failed");
            continue;
        }
        // runSession blocks until the debugger leaves, so only one debugger is served at a time.
        runSession(socket, address);
    }
    status_.DebuggerState = DEBUGGER_NONE;
    listener_ = -1;
    ::close(listener);
}

// --- Worker: keep-alive and 'X' writes ---------------------------------------

void GdbServer::setKeepAlive(bool on)
{
    {
        std::lock_guard guard(workerLock_);
        keepAlive_ = on;
    }
    workerWake_.notify_all();
}

void GdbServer::sendKeepAlive()
{
    // connectionLock_ keeps connection_ from being cleared during the send; between sessions
    // nothing is sent.
    std::lock_guard guard(connectionLock_);
    if (connection_)
        connection_->sendRaw("-");
}

void GdbServer::flushAck()
{
    std::lock_guard guard(connectionLock_);
    if (connection_)
        connection_->flushAck();
}

// Requests are states, not counted signals: a write is done exactly once
// while its data still exists, and the keep-alive lasts while it is on.
void GdbServer::workerLoop()
{
    std::unique_lock lock(workerLock_);
    for (;;) {
        workerWake_.wait(lock, [this] { return writePending_ || keepAlive_ || workerQuit_; });
        if (workerQuit_)
            return;
        if (writePending_) {
            // The request is copied and the lock is dropped during writeMemory, so writeOnWorker
            // can flush the acknowledgement and send keep-alives while the write runs. The span
            // stays valid because writeOnWorker does not return until writePending_ is cleared.
            const uint32_t address = workerAddress_;
            const auto data = workerData_;
            lock.unlock();
            const uint32_t written = writeMemory(address, data);
            lock.lock();
            workerResult_ = written;
            writePending_ = false;
            workerWake_.notify_all();
            continue;
        }
        // In keep-alive mode the first "-" goes out after 2000 ms of quiet, then one every 750 ms
        // (at 2.0 s, 2.75 s, 3.5 s and so on). This stops when keep-alive is turned off, a write
        // arrives or quit is set.
        auto timeout = std::chrono::milliseconds(2000);
        while (!workerWake_.wait_for(lock, timeout, [this] { return !keepAlive_ || writePending_ || workerQuit_; })) {
            lock.unlock();
            sendKeepAlive();
            lock.lock();
            timeout = std::chrono::milliseconds(750);
        }
    }
}

// Hands a memory write to the worker thread and blocks until writeMemory's count comes back. There
// is one request slot, so calls must not overlap; the caller's buffer is read only while this call
// waits.
uint32_t GdbServer::writeOnWorker(uint32_t address, std::span<const uint8_t> data)
{
    std::unique_lock lock(workerLock_);
    workerAddress_ = address;
    workerData_ = data;
    writePending_ = true;
    workerWake_.notify_all();
    const auto written = [this] { return !writePending_; };
    // A quick write's reply carries the packet's acknowledgement; a slow one
    // acknowledges long before the debugger would send the packet again.
    constexpr auto ackDelay = std::chrono::milliseconds(20);
    if (!workerWake_.wait_for(lock, ackDelay, written)) {
        lock.unlock();
        flushAck();
        lock.lock();
    }
    // Counting the 20 ms already spent, the first keep-alive goes out 2000 ms after the request
    // and then every 750 ms. For example, the ack goes at 20 ms and "-" at 2.0 s and 2.75 s.
    auto timeout = std::chrono::milliseconds(2000) - ackDelay;
    while (!workerWake_.wait_for(lock, timeout, written)) {
        lock.unlock();
        sendKeepAlive();
        lock.lock();
        timeout = std::chrono::milliseconds(750);
    }
    workerData_ = {};
    return workerResult_;
}

// --- Probe and target ---------------------------------------------------------

bool GdbServer::openProbe(bool logFailure)
{
    // Runs under the probe lock. With logFailure false a failed open gets no error callback, so
    // probeLoop's repeated silent retries leave no log lines.
    ProbeLockGuard guard(lock_);
    char answer[128];
    arm_.ExecCommand("SetAllowFailOnOpen = 1", answer, sizeof answer);
    arm_.SetWarnOutHandler(&onProbeWarning);
    arm_.EnableLogCom(&onProbeLog);
    // The attachment is chosen before the open, which connects to it.
    if (config_.UseTCPIP)
        arm_.SelectIP(config_.hostName().c_str(), 0);
    else
        arm_.SelectUSB(0);
    // The library keeps an error handler across opens; a silent retry must
    // not find the one an earlier open or connection installed.
    arm_.SetErrorOutHandler(nullptr);
    // A non-null result from OpenEx, or a probe that is not connected, counts as failure. Close is
    // still called so that the next retry starts from a closed library.
    if (arm_.OpenEx(nullptr, logFailure ? &onProbeError : nullptr) != nullptr || !arm_.EMU_IsConnected()) {
        arm_.Close();
        return false;
    }
    arm_.SetErrorOutHandler(&onProbeError);
    arm_.TIF_Select(config_.TargetIF);
    arm_.ConfigJTAG(config_.IRPre, config_.DRPre);
    arm_.SetEndian(config_.Endian);
    arm_.EnableSoftBPs(1);
    GDBLOG_Out("\nVentrix connected\n");
    char text[256] = "";
    arm_.GetFirmwareString(text, sizeof text);
    if (*text)
        GDBLOG_Out("Firmware: %s\n", text);
    if (const uint32_t hardware = arm_.GetHardwareVersion())
        GDBLOG_Out("Hardware: V%d.%.2d\n", static_cast<int>(hardware / 10000), static_cast<int>(hardware / 100 % 100));
    if (const int serial = arm_.GetSN(); serial >= 0)
        GDBLOG_Out("S/N: %d\n", serial);
    *text = 0;
    arm_.GetOEMString(text, sizeof text);
    if (*text)
        GDBLOG_Out("OEM: %s\n", text);
    *text = 0;
    arm_.GetFeatureString(text, sizeof text);
    if (*text)
        GDBLOG_Out("Feature(s): %s\n", text);
    // A fresh open starts with no connected target and an invalid register cache. probeOpen_ is
    // set last, after all other state.
    targetConnected_ = false;
    status_.TargetState = TARGET_NONE;
    status_.BytesDownloaded = 0;
    invalidateCache();
    status_.StopSignal = 15;
    status_.ProbeState = 2;
    probeOpen_ = true;
    return true;
}

// Expects the probe lock to be held. stop() and the deferred action run with it, and
// closeAfterError calls this only after tryAcquire. Breakpoints are removed while the library is
// still open, and then the state goes back to what openProbe reset.
void GdbServer::closeProbe()
{
    removeAllBreakpoints();
    arm_.Close();
    probeOpen_ = false;
    targetConnected_ = false;
    invalidateCache();
    status_.ProbeState = 0;
    status_.TargetState = TARGET_NONE;
    status_.BytesDownloaded = 0;
    status_.StopSignal = 15;
}

// Called from probeLoop under the probe lock. PrevVTref takes the last reading before VTref takes
// the new one, so a connection needs two good readings in a row. With supply readings of 1200,
// 3300 and 3300 mV, the first pass returns on the low supply, the second returns because the
// previous reading was 1200, and the third connects.
void GdbServer::connectTarget()
{
    if (!probeOpen_ || targetConnected_)
        return;
    VENTRIXARM_HW_STATUS hardware{};
    arm_.GetHWStatus(&hardware);
    status_.PrevVTref = status_.VTref.load();
    status_.VTref = hardware.VTarget;
    if (status_.VTref < lowVoltage) {
        status_.PrevVTref = 0;
        status_.ConnectAttempts = 0;
        return;
    }
    if (status_.PrevVTref < lowVoltage)
        return;  // the supply must be seen twice in a row
    const int attempts = status_.ConnectAttempts;
    // At most three attempts are made: attempt 0 connects directly, attempt 1 after a normal
    // reset, attempt 2 after a BP@0 reset. After three failures nothing more is tried until the
    // count is cleared.
    if (attempts >= 3)
        return;
    if (!arm_.HasError())
        setSpeed(static_cast<uint32_t>(config_.InitialSpeed.load()));
    if (attempts > 0) {
        GDBLOG_Out(attempts == 1 ? "\nResetting target and trying again to connect...\n"
                                 : "\nResetting target using BP@0 and trying again to connect...\n");
        arm_.SetResetType(attempts == 1 ? VENTRIXARM_RESET_TYPE_NORMAL : VENTRIXARM_RESET_TYPE_BP0);
        arm_.SetResetDelay(0);
        arm_.ResetPullsRESET(1);
        arm_.Reset();
    }
    VENTRIXARM_ID_DATA id{};
    arm_.GetIdData(&id);
    status_.CoreId = id.aId[0];
    const char* name = GDBSERVER_CoreName(arm_.GetDeviceFamily(), id.aScanLen[0]);
    status_.CoreName = name;
    GDBLOG_Out("\nVentrix found %d JTAG device%s, Total IRLen = %d\n", id.NumDevices, id.NumDevices > 1 ? "s" : "",
               id.ScanLen);
    GDBLOG_Out("JTAG ID: 0x%.8X (%s)\n", id.aId[0], name);
    int irPre = 0;
    int drPre = 0;
    arm_.GetConfigData(&irPre, &drPre);
    status_.IRPre = irPre;
    status_.DRPre = drPre;
    status_.NumDevices = id.NumDevices;
    status_.TotalIRLen = id.ScanLen;
    // Any IsHalted result that is not positive, including an error, counts as running.
    status_.TargetState = arm_.IsHalted() > 0 ? TARGET_HALTED : TARGET_RUNNING;
    targetConnected_ = true;
    // Errors are checked once, after all steps. A failure undoes the connection and counts the
    // attempt, so the next probeLoop pass retries with the next reset method.
    if (arm_.HasError()) {
        targetConnected_ = false;
        status_.TargetState = TARGET_NONE;
        status_.ConnectAttempts = attempts + 1;
        GDBLOG_Error("Could not connect to target.");
    }
}

// Runs under the probe lock once the target state is 2 or higher. A false result makes probeLoop
// close the debugger connection. A low supply also clears the voltage history and the attempt
// count, so a reconnect starts with a plain attempt after two good readings.
bool GdbServer::checkSupplyVoltage()
{
    VENTRIXARM_HW_STATUS hardware{};
    arm_.GetHWStatus(&hardware);
    status_.VTref = hardware.VTarget;
    if (hardware.VTarget < lowVoltage && targetConnected_) {
        GDBLOG_Warn("Supply voltage too low, target disconnected");
        status_.TargetState = TARGET_NONE;
        targetConnected_ = false;
        status_.PrevVTref = 0;
        status_.ConnectAttempts = 0;
    }
    return targetConnected_;
}

void GdbServer::resetConnectAttempts()
{
    ProbeLockGuard guard(lock_);
    endSessionCleanup();
}

// Runs as the log error handler, possibly on a thread that already holds the probe lock inside a
// library call. tryAcquire refuses both that case and a lock held by another thread;
// requestDeferred then makes the holder's release() close the probe. The debugger connection is
// closed in every case.
void GdbServer::closeAfterError()
{
    if (lock_.tryAcquire()) {
        if (probeOpen_)
            closeProbe();
        lock_.release();
    } else {
        lock_.requestDeferred();
    }
    closeDebuggerConnection();
}

// --- Debugger session ---------------------------------------------------------

int GdbServer::reply(std::string_view text)
{
    return connection_ ? connection_->sendPacket(text) : -1;
}

bool GdbServer::sessionOpen()
{
    std::lock_guard guard(connectionLock_);
    return connection_ && !connectionClosed_;
}

void GdbServer::closeDebuggerConnection()
{
    std::lock_guard guard(connectionLock_);
    if (!connection_ || connectionClosed_)
        return;
    // On the session thread the running handler still sends its reply; the
    // packet loop then ends.
    if (std::this_thread::get_id() != sessionThreadId_)
        connection_->shutdown();
    connectionClosed_ = true;
    GDBLOG_Out("Connection to debugger closed !\n\n\n");
}

void GdbServer::prepareSession()
{
    // Runs for each debugger connection and does nothing without a connected target. Only the
    // first session sets the initial speed. A running core is halted, and the state becomes halted
    // only if the halt is confirmed.
    ProbeLockGuard guard(lock_);
    if (!targetConnected_)
        return;
    if (firstSession_) {
        setSpeed(static_cast<uint32_t>(config_.InitialSpeed.load()));
        firstSession_ = false;
    }
    arm_.SetResetType(0);
    arm_.SetResetDelay(0);
    if (arm_.IsHalted() == 0)
        arm_.Halt();
    if (arm_.IsHalted() > 0)
        status_.TargetState = TARGET_HALTED;
    refreshCache();
    if (config_.InitRegs) {
        // With InitRegs, the freshly read cache is replaced by zeros and a reset-like CPSR, then
        // marked dirty.
        cache_.fill(0);
        setCachedRegister(GDB_REG_CPSR,
                          ARM_MODE_SVC | ARM_CPSR_FIQ_DISABLED | ARM_CPSR_IRQ_DISABLED);  // as after reset
        cacheDirty_ = true;
    }
}

void GdbServer::runSession(int socket, uint32_t address)
{
    // The connection lives in this stack frame. connection_ points to it only until it is cleared
    // under connectionLock_ near the end, so the locked users of connection_ never reach it after
    // return.
    RspConnection connection(socket);
    {
        std::lock_guard guard(connectionLock_);
        connection_ = &connection;
        connectionClosed_ = false;
        sessionThreadId_ = std::this_thread::get_id();
    }
    endOfSession_ = false;
    pendingInterrupt_ = false;
    status_.DebuggerAddr = address;
    status_.DebuggerState = DEBUGGER_CONNECTED;

    prepareSession();
    if (!scriptOnConnect_.empty())
        runScriptFile(scriptOnConnect_);

    std::string packet;
    packet.reserve(RSP_PACKET_BUFFER_SIZE);
    while (!exit_ && !endOfSession_ && sessionOpen()) {
        // While the core executes, halt is polled with haltPollPause's growing pauses. A halt
        // sends a 'T' stop reply, and any byte from the debugger ends the wait so that its packet
        // gets read.
        for (int pass = 0; status_.TargetState == TARGET_EXECUTING; ++pass) {
            if (pollHalt())
                sendStopReply('T');
            else if (!sessionOpen() || exit_ || connection.waitForData(haltPollPause(pass)))
                break;
        }
        // An error line while the core ran has ended the session.
        if (!sessionOpen() || exit_)
            break;
        const int length = connection.readPacket(packet);
        if (length == RSP_INTERRUPT) {
            handleInterrupt();
            continue;
        }
        if (length < 0)
            break;
        // Only memory transfers and the stop reason answer at once; anything
        // else may take long or send nothing, so it is acknowledged first.
        if (packet.empty() || std::string_view("mMX?").find(packet[0]) == std::string_view::npos)
            connection.flushAck();
        handlePacket(packet);
    }

    {
        ProbeLockGuard guard(lock_);
        endSessionCleanup();
    }
    {
        // The pointer is cleared before the socket is shut down, so no keep-alive or ack flush can
        // reach a connection that is going away.
        std::lock_guard guard(connectionLock_);
        connection_ = nullptr;
        sessionThreadId_ = {};
    }
    connection.shutdown();
    GDBLOG_Out("Debugger terminated connection !\n");
    status_.DebuggerState = DEBUGGER_NONE;
}
