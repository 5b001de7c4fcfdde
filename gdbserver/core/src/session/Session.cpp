#include "gdbserver/session/Session.h"

#include "gdbserver/GdbLog.h"
#include "gdbserver/transport/RspConnection.h"

#include <chrono>
#include <iterator>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Pause after the given pass of the halt poll. A step or a short run ends
// within microseconds, so the first checks follow closely; a long run is
// checked every 20 ms. A byte from the debugger ends any pause at once.
std::chrono::microseconds haltPollPause(int pass)
{
    static constexpr std::chrono::microseconds quick[] = {
        std::chrono::microseconds(100), std::chrono::microseconds(200), std::chrono::microseconds(500),
        std::chrono::milliseconds(1),   std::chrono::milliseconds(2),   std::chrono::milliseconds(5),
        std::chrono::milliseconds(10)};
    return pass < static_cast<int>(std::size(quick)) ? quick[pass] : std::chrono::milliseconds(20);
}

}  // namespace

void Session::serve()
{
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
        // Wait in short slices so that a stop is noticed without an accept error.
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
        run(socket, address);
    }
    status_.DebuggerState = DEBUGGER_NONE;
    listener_ = -1;
    ::close(listener);
}

void Session::shutdown()
{
    if (const int listener = listener_.load(); listener >= 0)
        ::shutdown(listener, SHUT_RDWR);
    debugger_.shutdown();
}

void Session::run(int socket, uint32_t address)
{
    RspConnection connection(socket);
    debugger_.attach(connection);
    packets_.beginSession();
    target_.clearPendingInterrupt();
    status_.DebuggerAddr = address;
    status_.DebuggerState = DEBUGGER_CONNECTED;

    target_.prepareSession();
    if (!scriptOnConnect_.empty())
        monitor_.runScriptFile(scriptOnConnect_);

    std::string packet;
    packet.reserve(RSP_PACKET_BUFFER_SIZE);
    while (!stop_.requested() && !packets_.sessionEnded() && debugger_.isOpen()) {
        for (int pass = 0; status_.TargetState == TARGET_EXECUTING; ++pass) {
            if (target_.pollHalt())
                packets_.sendStopReply('T');
            else if (!debugger_.isOpen() || stop_.requested() || connection.waitForData(haltPollPause(pass)))
                break;
        }
        // An error line while the core ran has ended the session.
        if (!debugger_.isOpen() || stop_.requested())
            break;
        const int length = connection.readPacket(packet);
        if (length == RSP_INTERRUPT) {
            packets_.handleInterrupt();
            continue;
        }
        if (length < 0)
            break;
        // Only memory transfers and the stop reason answer at once; anything
        // else may take long or send nothing, so it is acknowledged first.
        if (packet.empty() || std::string_view("mMX?").find(packet[0]) == std::string_view::npos)
            connection.flushAck();
        packets_.handle(packet);
    }

    target_.endSession();
    debugger_.detach();
    connection.shutdown();
    GDBLOG_Out("Debugger terminated connection !\n");
    status_.DebuggerState = DEBUGGER_NONE;
}
