// Feeds a byte stream to one VentrixSim session exactly as a client would
// send it over the socket: request frames with any length, op and payload,
// before or after Hello. Each input gets fresh probes, so no state leaks from
// one input to the next.
#include "Probe.h"
#include "Session.h"

#include "ventrixarm/Wire.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ventrix::sim::Probe;
using ventrix::sim::ProbeConfig;

struct BoardChoice {
    int usbIndex;
    uint32_t serial;
    const char* file;
};
// One board of each debug model: Cortex-M, ARM7 with EmbeddedICE, big-endian ARM9 with CP15, ColdFire.
constexpr BoardChoice kBoards[] = {{0, 50000001, "Default.json"},
                                   {1, 50000002, "ARM7TDMI.json"},
                                   {2, 50000003, "ARM926BE.json"},
                                   {3, 50000004, "ColdFire.json"}};

const fs::path& stateRoot()
{
    static const fs::path root = [] {
        char pattern[] = "/tmp/ventrixsim-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            std::abort();
        return fs::path(made);
    }();
    return root;
}

// Waits are real time, so the harness keeps requests that only make the
// session sleep short: a long reset delay or a time scale stretching it ends
// the input there.
size_t usableLength(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    while (size - pos >= sizeof(ventrix::wire::RequestHeader)) {
        ventrix::wire::RequestHeader h;
        std::memcpy(&h, data + pos, sizeof h);
        size_t body = pos + sizeof h;
        if (h.length > size - body)
            break;
        const auto op = static_cast<ventrix::wire::Op>(h.op);
        ventrix::wire::Reader in({data + body, h.length});
        if (op == ventrix::wire::Op::Reset) {
            in.i32();
            if (in.i32() > 20)
                return pos;
        } else if (op == ventrix::wire::Op::ExecCommand) {
            std::string text = in.str();
            for (auto& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (text.find("timescale") != std::string::npos)
                return pos;
        }
        pos = body + h.length;
    }
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size = usableLength(data, size);
    std::map<const BoardChoice*, std::unique_ptr<Probe>> probes;
    auto lookup = [&](uint32_t kind, uint32_t value) -> Probe* {
        for (const auto& b : kBoards) {
            if (!(kind == 0 && static_cast<uint32_t>(b.usbIndex) == value) && !(kind == 1 && b.serial == value))
                continue;
            auto& p = probes[&b];
            if (!p) {
                ProbeConfig c;
                c.usbIndex = b.usbIndex;
                c.serial = b.serial;
                c.boardFile = fs::path(VENTRIXARM_BOARD_DIR) / b.file;
                std::string error;
                p = Probe::create(c, stateRoot(), error);
                if (!p)
                    std::abort();
            }
            return p.get();
        }
        return nullptr;
    };

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    const int client = fds[0];
    std::thread writer([&] {
        ventrix::wire::sendAll(client, data, size);  // fails once the session hangs up
        ::shutdown(client, SHUT_WR);
    });
    std::thread reader([&] {
        uint8_t sink[65536];
        while (::recv(client, sink, sizeof sink, 0) > 0) {}
    });
    {
        ventrix::sim::Session session(fds[1], 1, lookup);
        session.run();
    }  // closes the server end, which ends the reader and a blocked writer
    writer.join();
    reader.join();
    ::close(client);
    return 0;
}
