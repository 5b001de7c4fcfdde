#include "ventrixarm/Wire.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace ventrix::wire {

bool sendAll(int fd, const void* data, size_t n) {
  auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool recvAll(int fd, void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool sendFrame(int fd, const void* header, size_t headerSize, std::span<const uint8_t> payload) {
  iovec iov[2] = {{const_cast<void*>(header), headerSize},
                  {const_cast<uint8_t*>(payload.data()), payload.size()}};
  size_t total = headerSize + payload.size();
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = payload.empty() ? 1 : 2;
  ssize_t r;
  do { r = ::sendmsg(fd, &msg, MSG_NOSIGNAL); } while (r < 0 && errno == EINTR);
  if (r < 0) return false;
  if (static_cast<size_t>(r) == total) return true;
  // Partial send: finish the rest byte-wise.
  size_t done = static_cast<size_t>(r);
  if (done < headerSize) {
    if (!sendAll(fd, static_cast<const uint8_t*>(header) + done, headerSize - done)) return false;
    done = headerSize;
  }
  return sendAll(fd, payload.data() + (done - headerSize), payload.size() - (done - headerSize));
}

}  // namespace ventrix::wire
