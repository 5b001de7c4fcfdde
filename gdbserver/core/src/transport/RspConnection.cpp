/*
 * Speaks the GDB remote serial protocol over one TCP socket: reads framed packets with checksum
 * check and binary unescaping, sends framed packets and waits for acknowledgement. The '+' for a
 * received packet is held back and sent with the next outgoing bytes, or at the next flush, read
 * or wait. Reads go through a buffer filled by recv, and all received and sent bytes go to the log
 * file. RSP_OpenListener and RSP_Accept create the listening and accepted sockets. The connection
 * owns its descriptor and closes it when destroyed.
 */
#include "gdbserver/transport/RspConnection.h"

#include "gdbserver/GdbLog.h"
#include "platform/Text.h"

#include <chrono>
#include <cstdio>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RspConnection::RspConnection(int fd) : fd_(fd) {}

RspConnection::~RspConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int RspConnection::readByte()
{
    // The buffer is refilled only once fully consumed; EOF or an error other than EINTR gives -1.
    if (position_ == count_) {
        ssize_t n;
        do
            n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return -1;
        GDBLOGFILE_Write(GDBLOG_RECEIVED,
                         std::string_view(reinterpret_cast<const char*>(buffer_), static_cast<size_t>(n)));
        position_ = 0;
        count_ = static_cast<size_t>(n);
    }
    return buffer_[position_++];
}

int RspConnection::readPacket(std::string& packet)
{
    // A held '+' goes out before blocking, so the debugger is not left waiting for it.
    flushAck();
    for (;;) {
        int c;
        do {
            c = readByte();
            if (c < 0)
                return RSP_READ_FAILED;
            // 0x03 before a packet starts is returned as an interrupt at once; any other byte
            // before '$' is skipped.
            if (c == 0x03)
                return RSP_INTERRUPT;
        } while (c != '$');

        packet.clear();
        unsigned checksum = 0;
        bool escapes = false;
        for (;;) {
            c = readByte();
            if (c < 0)
                return RSP_READ_FAILED;
            if (c == '#')
                break;
            checksum += static_cast<unsigned>(c);
            // Escapes are decoded only in packets starting with 'X'; in any other packet '}' is
            // kept as data.
            if (packet.empty() && c == 'X')
                escapes = true;
            if (escapes && c == '}') {
                c = readByte();
                if (c < 0)
                    return RSP_READ_FAILED;
                // The checksum covers the bytes as sent, escape included, before the XOR with
                // 0x20; e.g. '}' followed by 0x5D yields 0x7D.
                checksum += static_cast<unsigned>(c);
                c ^= 0x20;
            }
            // One byte of the buffer size stays unused; a longer packet fails the read instead of
            // being truncated.
            if (packet.size() >= RSP_PACKET_BUFFER_SIZE - 1) {
                GDBLOG_Error("Maximum packet size (%d) exceeded.", static_cast<int>(RSP_PACKET_BUFFER_SIZE));
                return RSP_READ_FAILED;
            }
            packet += static_cast<char>(c);
        }
        const int high = readByte();
        const int low = high < 0 ? -1 : readByte();
        if (low < 0)
            return RSP_READ_FAILED;
        checksum &= 0xFF;
        // Bad hex digits or a wrong checksum both lead to '-' and a wait for the resent packet.
        if (TEXT_HexDigit(high) >= 0 && TEXT_HexDigit(low) >= 0) {
            const unsigned received = static_cast<unsigned>(TEXT_HexDigit(high) * 16 + TEXT_HexDigit(low));
            if (received == checksum) {
                // The '+' is not sent here but put in front of the next outgoing bytes, so an
                // answer and its acknowledgement leave in one send.
                ackPending_ = true;
                return static_cast<int>(packet.size());
            }
            GDBLOG_Warn("Bad checksum in packet (Expected: 0x%.2X, Found: 0x%.2X)", checksum, received);
        }
        sendRaw("-");
    }
}

int RspConnection::sendPacket(std::string_view text)
{
    unsigned checksum = 0;
    for (char c : text)
        checksum += static_cast<unsigned char>(c);
    std::string frame;
    frame.reserve(text.size() + 4);
    frame += '$';
    frame.append(text);
    char tail[4];
    // tail holds '#', two lowercase hex digits and the terminator.
    std::snprintf(tail, sizeof tail, "#%02x", checksum & 0xFF);
    frame += tail;
    if (sendRaw(frame) != 0)
        return -1;

    // The 5 s limit is checked only when a byte other than '+' or 0x03 arrives; a silent peer
    // keeps readByte blocked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    for (;;) {
        const int c = readByte();
        if (c < 0)
            return -1;
        if (c == 0x03)
            continue;
        if (c == '+')
            return 0;
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        // '-' resends the whole frame; other bytes are ignored.
        if (c == '-' && sendRaw(frame) != 0)
            return -1;
    }
}

void RspConnection::flushAck()
{
    // An empty send writes just the held '+'.
    if (ackPending_)
        sendRaw({});
}

int RspConnection::sendRaw(std::string_view bytes)
{
    std::string acknowledged;
    if (ackPending_) {
        ackPending_ = false;
        acknowledged = "+";
        acknowledged.append(bytes);
        bytes = acknowledged;
    }
    GDBLOGFILE_Write(GDBLOG_SENT, bytes);
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return 0;
}

bool RspConnection::waitForData(std::chrono::microseconds timeout)
{
    flushAck();
    // Bytes already buffered count as data without polling the socket.
    if (position_ < count_)
        return true;
    pollfd p{fd_, POLLIN, 0};
    // The timeout is split for timespec, e.g. 1500 µs gives 0 s and 1500000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    return ::ppoll(&p, 1, &wait, nullptr) > 0;
}

void RspConnection::shutdown()
{
    ::shutdown(fd_, SHUT_RDWR);
}

int RSP_OpenListener(int port, bool allInterfaces)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        GDBLOG_Error("Failed to bind address");
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(allInterfaces ? INADDR_ANY : INADDR_LOOPBACK);
    // The backlog is 1; on any failure the socket is closed and -1 returned.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        GDBLOG_Error("Failed to bind address");
        return -1;
    }
    return fd;
}

int RSP_Accept(int listener, uint32_t* address)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd;
    do
        fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        GDBLOG_Error("Failed to accept incoming connection");
        return -1;
    }
    if (!::getprotobyname("tcp")) {
        ::close(fd);
        GDBLOG_Error("Failed to retrieve protocol information");
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (address)
        *address = ntohl(peer.sin_addr.s_addr);
    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
    GDBLOG_Out("\nConnected to %s\n", dotted);
    return fd;
}
