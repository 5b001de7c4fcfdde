// The connection of the running debugger session as every thread sees it:
// the session thread replies through it, the worker sends keep-alive
// characters, and an error line or a lost target closes it.
#pragma once

#include "gdbserver/transport/RspConnection.h"

#include <mutex>
#include <string_view>
#include <thread>

class DebuggerLink {
public:
    // The session thread's connection, from its start to its end.
    void attach(RspConnection& connection);
    void detach();

    // Attached and not closed.
    bool isOpen();
    // Sends a reply packet (session thread); -1 when no session runs.
    int reply(std::string_view text) { return connection_ ? connection_->sendPacket(text) : -1; }
    // A minus character that keeps the debugger waiting for a late reply.
    void sendKeepAlive();
    // Sends the held-back acknowledgement of the packet being handled.
    void flushAck();
    // Ends the session: "Connection to debugger closed !". On the session
    // thread the running handler still sends its reply; the packet loop
    // then ends.
    void close();
    // Makes blocked and later reads of the connection fail (stopping).
    void shutdown();

private:
    std::mutex lock_;
    RspConnection* connection_ = nullptr;  // written by the session thread under lock_
    bool closed_ = false;                  // guarded by lock_
    std::thread::id sessionThread_;        // guarded by lock_
};
