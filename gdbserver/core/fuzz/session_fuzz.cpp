// Plays arbitrary bytes as the debugger's side of a session against a server
// on the fake probe: framing, every packet handler, the monitor commands and
// semihosting must neither crash nor hang on them.
//
// The first byte chooses the target: bit 0 makes a started core stop at once
// (so the halt poll and semihosting run), bit 1 selects a Cortex-M core,
// bit 2 little endian. The rest is the byte stream from the debugger.
//
// Semihosting may create host files in the working folder: run the fuzzer in
// a scratch folder.

#include "gdbserver/GdbLog.h"
#include "gdbserver/GdbServer.h"
#include "probe/testing/FakeProbe.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Monitor commands that wait or repeat as long as they are told to; a large
// number in them is slow by request, not a hang.
bool asksForLongWait(std::string_view stream)
{
    for (size_t at = stream.find("qRcmd,"); at != std::string_view::npos; at = stream.find("qRcmd,", at + 1)) {
        std::string command;
        for (size_t i = at + 6; i + 1 < stream.size() && std::isxdigit(static_cast<unsigned char>(stream[i]))
                                && std::isxdigit(static_cast<unsigned char>(stream[i + 1]));
             i += 2)
            command += static_cast<char>(std::tolower(std::stoi(std::string(stream.substr(i, 2)), nullptr, 16)));
        std::string word;
        for (char c : command + ' ') {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                word += c;
                continue;
            }
            if (word == "sleep" || word == "waithalt" || word == "wh" || word == "step" || word == "si")
                return true;
            word.clear();
        }
    }
    return false;
}

// Writes the stream to the server and reads (and drops) what it sends until
// it closes the connection.
void playDebugger(int fd, std::string_view stream)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    size_t sent = 0;
    bool writing = true;
    char sink[4096];
    for (;;) {
        if (writing && sent == stream.size()) {
            ::shutdown(fd, SHUT_WR);
            writing = false;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        ::poll(&p, 1, -1);
        if (p.revents & POLLIN) {
            if (::recv(fd, sink, sizeof sink, 0) <= 0)
                return;
        } else if (p.revents & (POLLHUP | POLLERR)) {
            return;
        }
        if (writing && (p.revents & POLLOUT)) {
            const ssize_t n = ::send(fd, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN)
                writing = false;
            else if (n > 0)
                sent += static_cast<size_t>(n);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // GDBSERVER_FUZZ_ECHO=1 shows the server's log while a reproducer is studied.
    static const bool echo = std::getenv("GDBSERVER_FUZZ_ECHO") != nullptr;
    if (echo)
        GDBLOG_SetEcho(stderr);
    if (size == 0)
        return 0;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    if (asksForLongWait(stream))
        return 0;

    FakeProbe target;
    target.haltAfterPolls = data[0] & 1 ? 0 : -1;
    target.family = data[0] & 2 ? VENTRIXARM_DEV_FAMILY_CM3 : VENTRIXARM_DEV_FAMILY_ARM7;
    target.memory.load(0x1000, std::vector<uint8_t>(256, 0xA5));
    GDBLOG_Clear();

    GdbServer server(target.api(), "");
    server.config().Endian = data[0] & 4 ? 0 : 1;
    if (server.probeWatch().open(false)) {
        for (int poll = 0; poll < 2; ++poll) {
            ProbeLockGuard guard(server.probe().lock);
            server.probeWatch().connectTarget();
        }
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        std::abort();
    std::thread debugger([fd = fds[1], stream] { playDebugger(fd, stream); });
    server.session().run(fds[0], 0x7F000001);
    debugger.join();
    ::close(fds[1]);
    return 0;
}
