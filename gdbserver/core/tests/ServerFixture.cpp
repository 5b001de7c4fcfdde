/*
 * Builds a server on the fake probe's function table and gives each test a debugger that talks to
 * it. connectTarget opens and connects the fake target. startSession runs a session on its own
 * thread over a Unix socket pair, and the test's Debugger holds the other end. endSession closes
 * the debugger's end and joins that thread, and the destructor calls endSession. log() and reply()
 * let tests check the server's log text and the text of monitor commands.
 */
#include "ServerFixture.h"

#include "gdbserver/GdbLog.h"

#include <sys/socket.h>

ServerTest::ServerTest() : server(target.api(), "")
{
    // The core runs until the debugger or the test stops it, and the memory
    // stays little endian whatever byte order the server selects.
    target.haltAfterPolls = -1;
    target.script.SetEndian.returns(0);
    logStart = GDBLOG_Text().size();
    GDBLOG_Clear();
}

ServerTest::~ServerTest()
{
    endSession();
}

void ServerTest::connectTarget()
{
    ASSERT_TRUE(server.probeWatch().open(false));
    // connectTarget is polled twice, each time under the probe lock, before the test requires
    // targetConnected.
    for (int poll = 0; poll < 2; ++poll) {
        ProbeLockGuard guard(server.probe().lock);
        server.probeWatch().connectTarget();
    }
    ASSERT_TRUE(server.probe().targetConnected);
}

void ServerTest::startSession()
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    gdb = std::make_unique<Debugger>(fds[1]);
    session = std::thread([this, fd = fds[0]] { server.session().run(fd, 0x7F000001); });
}

void ServerTest::endSession()
{
    if (!session.joinable())
        return;
    // Closing the debugger's socket first lets the session's run() see the connection end, so the
    // join below can return.
    gdb.reset();
    session.join();
}

std::string ServerTest::log() const
{
    std::string text = GDBLOG_Text();
    // Carriage returns are removed so that tests can search for lines ending in a bare "\n".
    std::erase(text, '\r');
    return text;
}

std::string ServerTest::reply(std::string_view command)
{
    std::string text;
    server.monitor().execute(command, text);
    return text;
}
