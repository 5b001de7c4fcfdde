/*
 * Test-side end of a remote-protocol connection over TCP. connectTo opens a loopback socket, and
 * the Debugger object then owns that descriptor and closes it on destruction. send frames a packet
 * as $data#checksum and waits for '+', skipping any '-'. receive scans forward to '$', collects
 * bytes up to '#', checks the two-digit sum and answers '+'. All reads go byte by byte under a 10
 * s receive timeout.
 */
#include "gdbserver/testing/Debugger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

Debugger::Debugger(int fd) : fd_(fd)
{
    // With SO_RCVTIMEO set, recv fails after 10 s instead of blocking. As a result, readByte
    // returns -1 and closedByServer returns false rather than hanging the test.
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

Debugger::~Debugger()
{
    ::close(fd_);
}

int Debugger::connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Debugger::hex(std::string_view text)
{
    std::string out;
    char pair[3];
    for (char c : text) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        out += pair;
    }
    return out;
}

void Debugger::sendRaw(std::string_view bytes)
{
    // MSG_NOSIGNAL means a peer that has gone away produces a failed send rather than a SIGPIPE
    // that would end the test process.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

void Debugger::send(std::string_view packet)
{
    // The checksum is the byte sum modulo 256. For example, "g" (0x67) is sent as "$g#67".
    unsigned sum = 0;
    for (char c : packet)
        sum += static_cast<unsigned char>(c);
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    sendRaw("$" + std::string(packet) + tail);
    int c;
    while ((c = readByte()) == '-') {}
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
    unsigned char c;
    ssize_t n;
    // Only an orderly close, where recv returns 0, counts as closed. A timeout or error makes recv
    // return -1, so the function gives false.
    while ((n = ::recv(fd_, &c, 1, 0)) == 1) {}
    return n == 0;
}
