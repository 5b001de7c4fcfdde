/*
 * Runs a private VentrixSim process for one test, with its own temporary directory, board file,
 * serial number and loopback TCP port, and removes it all again on destruction. The constructor
 * resolves the board path, creates the temporary root and picks the port, then calls start. start
 * spawns the program and polls its Unix socket in the runtime directory until it accepts a
 * connection. stop and kill end the process and reap it. pid_ is the one piece of state they
 * share: above zero while a child is running, -1 otherwise.
 */
#include "ventrixarm/PrivateSimulator.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ventrix::testing {
namespace {

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back. Returns 0 if
// bind or getsockname fails.
int freeTcpPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// True only when connect succeeds. The zeroed struct keeps sun_path terminated, because the copy
// stops one byte short of its size.
bool socketAnswers(const std::filesystem::path& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::filesystem::path PrivateSimulator::programDir()
{
    // An unset or empty variable falls back to the build-time default directory.
    if (const char* d = std::getenv("TAVRIN_PROGRAM_DIR"); d && *d)
        return d;
    return VENTRIXARM_DEFAULT_PROGRAM_DIR;
}

std::filesystem::path PrivateSimulator::boardsDir()
{
    return programDir() / "ETC" / "Boards";
}

PrivateSimulator::PrivateSimulator(const std::string& board, uint32_t serial) : serial_(serial)
{
    std::filesystem::path b = board;
    // A path that is absolute or exists relative to the working directory is used as is. Otherwise
    // it is looked up in the boards directory, so "Default.json" becomes
    // <programDir>/ETC/Boards/Default.json.
    board_ = b.is_absolute() || std::filesystem::exists(b) ? b : boardsDir() / b;
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather than a
    // string literal.
    char tmpl[] = "/tmp/vxsim-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    runtimeDir_ = root_ / "run";
    stateDir_ = root_ / "state";
    // The port is chosen once here, so every restart through start reuses the same port.
    tcpPort_ = freeTcpPort();
    start();
}

// The simulator is stopped before its directory is removed, since its runtime and state
// directories live under root_.
PrivateSimulator::~PrivateSimulator()
{
    stop();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

bool PrivateSimulator::start()
{
    // A child that is already running is reported as started, and no second one is spawned.
    if (pid_ > 0)
        return true;
    std::string prog = (programDir() / "VentrixSim").string();
    std::vector<std::string> args = {prog,
                                     "--runtime-dir",
                                     runtimeDir_.string(),
                                     "--state-dir",
                                     stateDir_.string(),
                                     "--board",
                                     board_.string(),
                                     "--serial",
                                     std::to_string(serial_),
                                     "--tcp-port",
                                     std::to_string(tcpPort_)};
    // posix_spawn takes a null-terminated array of char pointers. These point into args, which
    // stays unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("VENTRIXSIM_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    ::setenv("VENTRIXSIM_NO_AUTOSTART", "1", 1);
    // The child gets this process's environment, including the two variables just set with setenv.
    if (::posix_spawn(&pid_, prog.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return false;
    }
    auto sock = runtimeDir_ / "VentrixSim.sock";
    // At most 1000 polls 5 ms apart, so about five seconds plus the time spent in connect.
    for (int i = 0; i < 1000; ++i) {
        if (socketAnswers(sock))
            return true;
        int status = 0;
        // The child exited before its socket answered. It is reaped, and pid_ is reset so a later
        // start spawns again.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // On timeout pid_ still names the child, so stop, kill or the destructor still end it.
    return false;
}

// Waits for the child to exit, so a following start can spawn a fresh one.
void PrivateSimulator::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

// After SIGKILL the simulator cannot remove its own socket file, so it is removed here.
void PrivateSimulator::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    std::error_code ec;
    std::filesystem::remove(runtimeDir_ / "VentrixSim.sock", ec);
}

}  // namespace ventrix::testing
