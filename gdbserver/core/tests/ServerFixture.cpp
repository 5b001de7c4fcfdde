#include "ServerFixture.h"

#include "gdbserver/GdbLog.h"

#include <cstring>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

Debugger::Debugger(int fd) : fd_(fd)
{
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

Debugger::~Debugger()
{
    ::close(fd_);
}

void Debugger::sendRaw(std::string_view bytes)
{
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

void Debugger::send(std::string_view packet)
{
    unsigned sum = 0;
    for (char c : packet)
        sum += static_cast<unsigned char>(c);
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    sendRaw("$" + std::string(packet) + tail);
    int c;
    while ((c = readByte()) == '-') {
    }
    EXPECT_EQ(c, '+') << "no acknowledgement for " << packet;
}

int Debugger::readByte()
{
    unsigned char c;
    return ::recv(fd_, &c, 1, 0) == 1 ? c : -1;
}

std::string Debugger::receive()
{
    int c;
    while ((c = readByte()) != '$')
        if (c < 0)
            return "<closed>";
    std::string text;
    while ((c = readByte()) != '#') {
        if (c < 0)
            return "<closed>";
        text += static_cast<char>(c);
    }
    char sum[3] = {static_cast<char>(readByte()), static_cast<char>(readByte()), 0};
    unsigned expected = 0;
    for (char ch : text)
        expected += static_cast<unsigned char>(ch);
    EXPECT_EQ(std::strtoul(sum, nullptr, 16), expected & 0xFF) << text;
    sendRaw("+");
    return text;
}

bool Debugger::closedByServer()
{
    int c;
    while ((c = readByte()) >= 0) {
    }
    return true;
}

ServerTest::ServerTest() : target(fakeTarget()), server(fakeProbeTable(), "")
{
    target.reset();
    logStart = GDBLOG_Text().size();
    GDBLOG_Clear();
}

ServerTest::~ServerTest()
{
    endSession();
}

void ServerTest::connectTarget()
{
    ASSERT_TRUE(server.openProbe(false));
    for (int poll = 0; poll < 2; ++poll) {
        ProbeLockGuard guard(server.probeLock());
        server.connectTarget();
    }
    ASSERT_TRUE(server.targetConnected());
}

void ServerTest::startSession()
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    gdb = std::make_unique<Debugger>(fds[1]);
    session = std::thread([this, fd = fds[0]] { server.runSession(fd, 0x7F000001); });
}

void ServerTest::endSession()
{
    if (!session.joinable())
        return;
    gdb.reset();
    session.join();
}

std::string ServerTest::log() const
{
    std::string text = GDBLOG_Text();
    std::erase(text, '\r');
    return text;
}

std::string ServerTest::reply(std::string_view command)
{
    std::string text;
    server.executeCommand(command, text);
    return text;
}

std::string ServerTest::hex(std::string_view text)
{
    std::string out;
    char pair[3];
    for (char c : text) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        out += pair;
    }
    return out;
}
