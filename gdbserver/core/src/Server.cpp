// Start-up, the session, probe and worker threads and the life of a
// debugger session.
#include "gdbserver/GdbServer.h"

#include "gdbserver/Banner.h"
#include "gdbserver/GdbLog.h"
#include "probe/ProbeVersion.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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
    if (digits.empty() || digits.size() > 8)
        return false;
    value = 0;
    for (char c : digits) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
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
    static constexpr std::chrono::microseconds quick[] = {std::chrono::microseconds(100), std::chrono::microseconds(200),
                                                          std::chrono::microseconds(500), std::chrono::milliseconds(1),
                                                          std::chrono::milliseconds(2),   std::chrono::milliseconds(5),
                                                          std::chrono::milliseconds(10)};
    return pass < static_cast<int>(std::size(quick)) ? quick[pass] : std::chrono::milliseconds(20);
}

}  // namespace

GdbServer::GdbServer(const VentrixArm& arm, std::string lockFile)
    : probe_(arm, std::move(lockFile)),
      target_(probe_, config_, status_),
      probeWatch_(probe_, config_, status_, target_),
      keepAlive_(debugger_),
      monitor_({config_, status_, probe_, target_, keepAlive_})
{
    GDBLOG_SetErrorHandler([this] { closeAfterError(); });
}

GdbServer::~GdbServer()
{
    stop();
    GDBLOG_SetErrorHandler(nullptr);
}

void GdbServer::logStartBanner()
{
    GDBLOG_Out("%s\n\n\n", GDBSERVER_Banner().c_str());
    int version;
    const char* built;
    {
        ProbeLockGuard guard(probe_.lock);
        version = probe_.arm.GetDLLVersion();
        built = probe_.arm.GetCompileDateTime();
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
        if (port && parsePort(value, number) && number <= 0xFFFF)
            config_.Port = static_cast<int>(number);
        else if (script)
            monitor_.runScriptFile(value);
        else if (scriptOnConnect)
            scriptOnConnect_ = value.substr(0, 259);
    }
}

// --- Threads ---------------------------------------------------------------

void GdbServer::start(std::vector<std::string> arguments)
{
    stop_.clear();
    probeThread_ = std::thread([this] { probeWatch_.run(stop_, [this] { debugger_.close(); }); });
    sessionThread_ = std::thread([this, args = std::move(arguments)] { sessionLoop(args); });
}

void GdbServer::stop()
{
    stop_.request();
    if (const int listener = listener_.load(); listener >= 0)
        ::shutdown(listener, SHUT_RDWR);
    debugger_.shutdown();
    const bool running = sessionThread_.joinable() || probeThread_.joinable();
    if (sessionThread_.joinable())
        sessionThread_.join();
    if (probeThread_.joinable())
        probeThread_.join();
    if (running) {
        ProbeLockGuard guard(probe_.lock);
        if (probe_.open)
            probeWatch_.close();
        if (!listenerFailed_)  // the session thread has said so already
            GDBLOG_Out("Exiting...\n");
    }
}

void GdbServer::sessionLoop(std::vector<std::string> arguments)
{
    processCommandLine(arguments);
    const int port = config_.Port;
    const int listener = RSP_OpenListener(port, config_.ListenAll != 0);
    if (listener < 0) {
        GDBLOG_Error("Failed to open listener port %d", port);
        GDBLOG_Out("Exiting...\n");
        listenerFailed_ = true;
        return;
    }
    listener_ = listener;
    GDBLOG_Out("Listening on TCP/IP port %d\n", port);
    while (!stop_.requested()) {
        status_.DebuggerState = DEBUGGER_WAITING;
        // Wait in short slices so that stop() is noticed without an accept error.
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 200) <= 0 || stop_.requested())
            continue;
        uint32_t address = 0;
        const int socket = RSP_Accept(listener, &address);
        if (socket < 0) {
            if (stop_.requested())
                break;
            GDBLOG_Error("Attempt to connect failed");
            continue;
        }
        runSession(socket, address);
    }
    status_.DebuggerState = DEBUGGER_NONE;
    listener_ = -1;
    ::close(listener);
}

void GdbServer::closeAfterError()
{
    probeWatch_.closeAfterError();
    debugger_.close();
}

// --- Debugger session ---------------------------------------------------------

void GdbServer::runSession(int socket, uint32_t address)
{
    RspConnection connection(socket);
    debugger_.attach(connection);
    endOfSession_ = false;
    target_.clearPendingInterrupt();
    status_.DebuggerAddr = address;
    status_.DebuggerState = DEBUGGER_CONNECTED;

    target_.prepareSession();
    if (!scriptOnConnect_.empty())
        monitor_.runScriptFile(scriptOnConnect_);

    std::string packet;
    packet.reserve(RSP_PACKET_BUFFER_SIZE);
    while (!stop_.requested() && !endOfSession_ && debugger_.isOpen()) {
        for (int pass = 0; status_.TargetState == TARGET_EXECUTING; ++pass) {
            if (target_.pollHalt())
                sendStopReply('T');
            else if (!debugger_.isOpen() || stop_.requested() || connection.waitForData(haltPollPause(pass)))
                break;
        }
        // An error line while the core ran has ended the session.
        if (!debugger_.isOpen() || stop_.requested())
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

    target_.endSession();
    debugger_.detach();
    connection.shutdown();
    GDBLOG_Out("Debugger terminated connection !\n");
    status_.DebuggerState = DEBUGGER_NONE;
}
