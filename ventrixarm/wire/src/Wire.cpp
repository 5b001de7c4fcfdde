/*
 * Moves length-prefixed frames over a connected socket. On the send side, a header and a payload
 * go out together in one gather write, and any partial write is finished with a byte-wise loop. On
 * the receive side, FrameReader buffers bytes to split out fixed-size headers, then reads each
 * payload, taking first what is already buffered. Its receive step busy-polls adaptively before it
 * blocks.
 */
#include "ventrixarm/Wire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <sys/uio.h>

namespace ventrix::wire {

bool sendAll(int fd, const void* data, size_t n)
{
    auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool recvAll(int fd, void* data, size_t n)
{
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed before n bytes arrived, so it counts as failure.
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool sendFrame(int fd, const void* header, size_t headerSize, std::span<const uint8_t> payload)
{
    iovec iov[2] = {{const_cast<void*>(header), headerSize}, {const_cast<uint8_t*>(payload.data()), payload.size()}};
    size_t total = headerSize + payload.size();
    msghdr msg{};
    msg.msg_iov = iov;
    // An empty payload leaves out the second iovec entirely.
    msg.msg_iovlen = payload.empty() ? 1 : 2;
    ssize_t r;
    do {
        r = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return false;
    if (static_cast<size_t>(r) == total)
        return true;
    // Partial send: finish the rest byte-wise.
    size_t done = static_cast<size_t>(r);
    if (done < headerSize) {
        if (!sendAll(fd, static_cast<const uint8_t*>(header) + done, headerSize - done))
            return false;
        done = headerSize;
    }
    // For example, with an 8-byte header and r=20, header bytes are done and payload resumes at
    // offset 12.
    return sendAll(fd, payload.data() + (done - headerSize), payload.size() - (done - headerSize));
}

ssize_t FrameReader::receive(uint8_t* into, size_t room)
{
    // A pollNs_ of 0 turns spinning off, and it is retried at a quarter budget every
    // kRetryPollEvery calls.
    if (pollNs_ == 0 && ++sincePoll_ >= kRetryPollEvery) {
        pollNs_ = kMaxPollNs / 4;
        sincePoll_ = 0;
    }
    if (pollNs_ > 0) {
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + std::chrono::nanoseconds(pollNs_);
        do {
            ssize_t r = ::recv(fd_, into, room, MSG_DONTWAIT);
            // Data, a closed peer, or a real error all end the spin and restore the full budget.
            if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                pollNs_ = kMaxPollNs;
                return r;
            }
        } while (Clock::now() < until);
        // Each empty spin halves the budget: max, max/2, max/4, max/8, then 0.
        pollNs_ = pollNs_ > kMaxPollNs / 8 ? pollNs_ / 2 : 0;
    }
    ssize_t r;
    do {
        r = ::recv(fd_, into, room, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

bool FrameReader::next(void* header, std::vector<uint8_t>& payload)
{
    while (end_ - begin_ < kHeaderSize) {
        // Unread bytes move to the front so the receive has room at the end.
        if (begin_ > 0) {
            std::copy(buf_.begin() + static_cast<ptrdiff_t>(begin_), buf_.begin() + static_cast<ptrdiff_t>(end_),
                      buf_.begin());
            end_ -= begin_;
            begin_ = 0;
        }
        ssize_t r = receive(buf_.data() + end_, buf_.size() - end_);
        if (r <= 0)
            return false;
        end_ += static_cast<size_t>(r);
    }
    std::memcpy(header, buf_.data() + begin_, kHeaderSize);
    begin_ += kHeaderSize;
    uint32_t length = 0;
    // The first four header bytes hold the payload length, in host byte order.
    std::memcpy(&length, header, sizeof length);
    if (length > kMaxPayload)
        return false;
    size_t have = std::min<size_t>(length, end_ - begin_);
    payload.assign(buf_.begin() + static_cast<ptrdiff_t>(begin_), buf_.begin() + static_cast<ptrdiff_t>(begin_ + have));
    begin_ += have;
    if (begin_ == end_)
        begin_ = end_ = 0;
    // The buffer grows with the data that arrives, not with the length a peer
    // announces, so eight bytes cannot make us hold 64 MB.
    while (have < length) {
        // The step starts at kFirstStep, then equals have, so the payload size doubles on each
        // read.
        size_t step = std::min<size_t>(length - have, std::max<size_t>(have, kFirstStep));
        payload.resize(have + step);
        if (!recvAll(fd_, payload.data() + have, step))
            return false;
        have += step;
    }
    return true;
}

}  // namespace ventrix::wire
