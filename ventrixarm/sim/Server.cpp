/*
 * Sets up the simulator's listeners and hands each accepted connection to a detached thread
 * running a Session. start must succeed before serve: it takes an exclusive lock file so one
 * server uses a runtime directory, recreates the Unix socket there, and opens TCP only when a port
 * is set. serve polls with a 200 ms timeout so the stop flag is noticed, and sessions find probes
 * through lookup.
 */
#include "Server.h"

#include "Session.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ventrix::sim {

Server::Server(ServerOptions options, std::vector<std::unique_ptr<Probe>> probes)
    : options_(std::move(options)), probes_(std::move(probes))
{
}

Server::~Server()
{
    shutdown();
}

// Each descriptor is set to -1 after closing, so the destructor's call after an explicit shutdown
// closes nothing twice; the socket file is removed only if the Unix listener was open.
void Server::shutdown()
{
    if (unixFd_ >= 0) {
        ::close(unixFd_);
        unixFd_ = -1;
        std::error_code ec;
        std::filesystem::remove(options_.runtimeDir / wire::kSocketName, ec);
    }
    if (tcpFd_ >= 0)
        ::close(tcpFd_);
    tcpFd_ = -1;
}

bool Server::start(std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(options_.runtimeDir, ec);
    auto lockPath = options_.runtimeDir / "VentrixSim.lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a second server fail at once instead of waiting; the lock lasts while lockFd_
    // stays open.
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        error = "Another VentrixSim serves " + options_.runtimeDir.string();
        return false;
    }
    auto sockPath = options_.runtimeDir / wire::kSocketName;
    sockaddr_un ua{};
    ua.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating NUL, hence >= instead of >.
    if (sockPath.string().size() >= sizeof ua.sun_path) {
        error = "Socket path too long: " + sockPath.string();
        return false;
    }
    std::strcpy(ua.sun_path, sockPath.c_str());
    // A socket file left by an earlier run would make bind fail; with the lock held, no other
    // server is using it.
    std::filesystem::remove(sockPath, ec);
    unixFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (unixFd_ < 0 || ::bind(unixFd_, reinterpret_cast<sockaddr*>(&ua), sizeof ua) != 0
        || ::listen(unixFd_, 16) != 0) {
        error = "Could not listen on " + sockPath.string() + ": " + std::strerror(errno);
        return false;
    }
    if (options_.tcpPort > 0) {
        tcpFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(tcpFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in ta{};
        ta.sin_family = AF_INET;
        ta.sin_port = htons(static_cast<uint16_t>(options_.tcpPort));
        ta.sin_addr.s_addr = htonl(options_.listenAny ? INADDR_ANY : INADDR_LOOPBACK);
        if (::bind(tcpFd_, reinterpret_cast<sockaddr*>(&ta), sizeof ta) != 0 || ::listen(tcpFd_, 16) != 0) {
            error = "Could not listen on TCP port " + std::to_string(options_.tcpPort) + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Kind 0 matches the USB index, kind 1 the serial; any other kind finds nothing.
Probe* Server::lookup(uint32_t kind, uint32_t value)
{
    for (auto& p : probes_) {
        if (kind == 0 && p->config().usbIndex == static_cast<int>(value))
            return p.get();
        if (kind == 1 && p->config().serial == value)
            return p.get();
    }
    return nullptr;
}

void Server::serve(const std::atomic<bool>& stop)
{
    while (!stop) {
        pollfd fds[2] = {{unixFd_, POLLIN, 0}, {tcpFd_, POLLIN, 0}};
        // tcpFd_ is the second entry, so it is polled only when open.
        int n = ::poll(fds, tcpFd_ >= 0 ? 2 : 1, 200);
        if (n <= 0)
            continue;
        for (auto& f : fds) {
            if (f.fd < 0 || !(f.revents & POLLIN))
                continue;
            int c = ::accept4(f.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            // TCP_NODELAY keeps small request and reply frames from waiting on Nagle batching.
            if (f.fd == tcpFd_) {
                int one = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            // The thread captures this, so the Server must outlive its sessions; nextSession_ is
            // atomic because threads increment it concurrently, and the Session closes c.
            std::thread([this, c] {
                Session s(c, nextSession_++, [this](uint32_t k, uint32_t v) { return lookup(k, v); });
                s.run();
            }).detach();
        }
    }
}

}  // namespace ventrix::sim
