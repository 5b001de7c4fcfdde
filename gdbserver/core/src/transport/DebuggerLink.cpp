/*
 * Guards the current debugger connection with a mutex so other threads can send keep-alives, flush
 * acknowledgements, close or shut down the link while the session thread uses it; attach and
 * detach bracket one session.
 */
#include "gdbserver/transport/DebuggerLink.h"

#include "gdbserver/GdbLog.h"

void DebuggerLink::attach(RspConnection& connection)
{
    std::lock_guard guard(lock_);
    connection_ = &connection;
    closed_ = false;
    sessionThread_ = std::this_thread::get_id();
}

void DebuggerLink::detach()
{
    std::lock_guard guard(lock_);
    connection_ = nullptr;
    sessionThread_ = {};
}

bool DebuggerLink::isOpen()
{
    std::lock_guard guard(lock_);
    return connection_ && !closed_;
}

void DebuggerLink::sendKeepAlive()
{
    std::lock_guard guard(lock_);
    if (connection_)
        connection_->sendRaw("-");
}

void DebuggerLink::flushAck()
{
    std::lock_guard guard(lock_);
    if (connection_)
        connection_->flushAck();
}

void DebuggerLink::close()
{
    std::lock_guard guard(lock_);
    if (!connection_ || closed_)
        return;
    closed_ = true;
    // The line is in the log before the debugger can see the connection end.
    GDBLOG_Out("Connection to debugger closed !\n\n\n");
    // On the session thread the socket stays open and its loop ends through isOpen; any other
    // thread shuts the socket down to unblock a pending read.
    if (std::this_thread::get_id() != sessionThread_)
        connection_->shutdown();
}

void DebuggerLink::shutdown()
{
    std::lock_guard guard(lock_);
    if (connection_)
        connection_->shutdown();
}
