// A second probe connection for the viewer's tests: a separate process that
// attaches to the test's simulator over TCP/IP and runs the commands of its
// command line in order, printing what reads return (one line each).
//
//   ostrel_test_peer <port> halt | go | reset | read8 <addr> | read32 <addr>
//                    | write8 <addr> <value> | write32 <addr> <value>
//                    | load <addr> <file> | exec <command> ...
//
// Exit code 0 when every command succeeded, 1 otherwise.
#include "VentrixARM.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t number(const char* text)
{
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

bool run(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        const std::string command = argv[i];
        const auto argument = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (command == "halt") {
            if (VENTRIXARM_Halt() != 0)
                return false;
        } else if (command == "go") {
            VENTRIXARM_Go();
        } else if (command == "reset") {
            VENTRIXARM_SetResetType(VENTRIXARM_RESET_TYPE_NORMAL);
            if (VENTRIXARM_Reset() != 0)
                return false;
        } else if (command == "read8" || command == "read32") {
            const uint32_t address = number(argument());
            uint32_t value = 0;
            uint8_t byte = 0;
            const bool read = command == "read8" ? VENTRIXARM_ReadMemU8(address, 1, &byte, nullptr) == 1
                                                 : VENTRIXARM_ReadMemU32(address, 1, &value, nullptr) == 1;
            if (!read)
                return false;
            std::printf("%X\n", command == "read8" ? byte : value);
        } else if (command == "write8" || command == "write32") {
            const uint32_t address = number(argument());
            const uint32_t value = number(argument());
            const int result = command == "write8" ? VENTRIXARM_WriteU8(address, static_cast<uint8_t>(value))
                                                   : VENTRIXARM_WriteU32(address, value);
            if (result != 0)
                return false;
        } else if (command == "load") {
            const uint32_t address = number(argument());
            std::ifstream file(argument(), std::ios::binary);
            const std::vector<char> image{std::istreambuf_iterator<char>(file), {}};
            if (image.empty()
                || VENTRIXARM_WriteMem(address, static_cast<uint32_t>(image.size()), image.data())
                       != static_cast<int>(image.size()))
                return false;
        } else if (command == "exec") {
            char reply[256] = "";
            if (VENTRIXARM_ExecCommand(argument(), reply, sizeof reply) != 0)
                return false;
        } else {
            std::fprintf(stderr, "unknown command %s\n", command.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    VENTRIXARM_SelectIP("127.0.0.1", static_cast<int>(number(argv[1])));
    if (const char* error = VENTRIXARM_Open()) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    const bool done = run(argc, argv);
    std::fflush(stdout);
    VENTRIXARM_Close();
    return done ? 0 : 1;
}
