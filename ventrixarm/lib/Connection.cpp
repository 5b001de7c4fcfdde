/*
 * Opens the client's link to the simulator and carries framed requests over it. The link is either
 * a Unix stream socket in a runtime folder or a TCP connection. When the local socket does not
 * answer, connectLocal starts the simulator program as a detached process and polls the socket for
 * up to ten seconds. Both factories hand the connected descriptor to a Connection, which owns it
 * and closes it on destruction. call writes one request frame and blocks until the reply frame has
 * been read.
 */
#include "Connection.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ventrix::client {
namespace {

// Precedence is VENTRIXSIM_RUNTIME_DIR as given, then a VentrixSim folder under XDG_RUNTIME_DIR,
// then a /tmp folder suffixed with the numeric uid, so each user gets a separate socket; an empty
// variable counts as unset.
std::filesystem::path runtimeDir()
{
    if (const char* d = std::getenv("VENTRIXSIM_RUNTIME_DIR"); d && *d)
        return d;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x)
        return std::filesystem::path(x) / "VentrixSim";
    return "/tmp/VentrixSim-" + std::to_string(::getuid());
}

std::filesystem::path simulatorProgram()
{
    if (const char* p = std::getenv("VENTRIXSIM_PROGRAM"); p && *p)
        return p;
    Dl_info info{};
    // dladdr on a function of this module yields the file it was loaded from, so the simulator is
    // looked for beside it; the bare name that remains otherwise is resolved by execv against the
    // current directory, since execv does not search PATH.
    if (dladdr(reinterpret_cast<void*>(&runtimeDir), &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path() / "VentrixSim";
    return "VentrixSim";
}

int connectUnix(const std::filesystem::path& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of sizeof(sun_path) bytes or more is
    // treated like a refused connection.
    if (path.string().size() >= sizeof a.sun_path)
        return -1;
    std::strcpy(a.sun_path, path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Starts the simulator detached from this process (double fork, own session).
bool startSimulator(const std::filesystem::path& program, const std::filesystem::path& dir)
{
    // A missing or non-executable program fails here at once, so connectLocal reports it without
    // waiting out the ten-second connect loop.
    if (::access(program.c_str(), X_OK) != 0)
        return false;
    std::string prog = program.string(), rt = dir.string();
    // argv points into prog and rt, which stay alive in the forked child up to execv.
    char* argv[] = {prog.data(), const_cast<char*>("--runtime-dir"), rt.data(), nullptr};
    pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::setsid();
        // The first child starts its own session, forks again and exits; the grandchild runs the
        // simulator, is no session leader and is reparented, so it outlives this process and
        // leaves no zombie behind.
        if (::fork() != 0)
            ::_exit(0);
        // If /dev/null cannot be opened, the simulator keeps the inherited standard streams.
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // Only the short-lived first child is reaped; true means the launch was attempted, since an
    // exec failure exits 127 in the grandchild unseen here and shows only as a socket that never
    // appears.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return true;
}

}  // namespace

Connection::~Connection()
{
    ::close(fd_);
}

std::unique_ptr<Connection> Connection::connectLocal(std::string& error)
{
    auto dir = runtimeDir();
    auto sock = dir / wire::kSocketName;
    int fd = connectUnix(sock);
    if (fd < 0) {
        // Only the exact value "1" disables the launch; any other value still starts the
        // simulator.
        const char* noStart = std::getenv("VENTRIXSIM_NO_AUTOSTART");
        auto program = simulatorProgram();
        if ((noStart && std::strcmp(noStart, "1") == 0) || !startSimulator(program, dir)) {
            error = "Could not connect to Ventrix via USB (no VentrixSim at " + sock.string() + ")";
            return nullptr;
        }
        // The socket appears only once the started simulator listens, so connecting is retried
        // every 10 ms, about 1000 attempts within the deadline.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            fd = connectUnix(sock);
        }
        if (fd < 0) {
            error = "Could not connect to Ventrix via USB (VentrixSim [" + program.string() + "] did not start)";
            return nullptr;
        }
    }
    // The constructor is private, which rules out make_unique here.
    return std::unique_ptr<Connection>(new Connection(fd));
}

std::unique_ptr<Connection> Connection::connectTcp(const std::string& host, int port, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port);
    // AF_UNSPEC lets the resolver return IPv4 and IPv6 candidates; the port is passed as its
    // decimal service string.
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0) {
        error = "Could not resolve host name \"" + host + "\"";
        return nullptr;
    }
    int fd = -1;
    // Candidates are tried in resolver order until one connects; each socket that fails is closed
    // before the next is tried.
    for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(res);
    if (fd < 0) {
        error = "Could not connect to Ventrix via TCP/IP (" + host + ":" + service + ")";
        return nullptr;
    }
    // Each request waits for its reply, so small frames must leave at once instead of being held
    // back by Nagle's algorithm; a failure to set the option is ignored.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::unique_ptr<Connection>(new Connection(fd));
}

bool Connection::call(wire::Op op, const std::vector<uint8_t>& payload, Reply& reply)
{
    // The header carries the payload length and the opcode, with its third field set to zero.
    wire::RequestHeader h{static_cast<uint32_t>(payload.size()), static_cast<uint16_t>(op), 0};
    if (!wire::sendFrame(fd_, &h, sizeof h, payload))
        return false;
    wire::ReplyHeader rh{};
    if (!reader_.next(&rh, replyBuffer_))
        return false;
    reply.result = rh.result;
    // The reply aliases the member buffer instead of copying it.
    reply.payload = replyBuffer_;
    return true;
}

}  // namespace ventrix::client
