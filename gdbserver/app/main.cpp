// VentrixGDBServer: a GDB remote-protocol server for targets behind the
// Ventrix probe. "-nogui" runs it without its window.
#include "ServerProgram.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Options match without regard to case, so "-NOGUI" also selects the console.
bool isOption(const char* argument, const char* option)
{
    return ::strcasecmp(argument, option) == 0;
}

void printHelp()
{
    std::printf("Usage: VentrixGDBServer [-nogui] [-port <Port>] [-listenall] [-x <ScriptFile>] [-xc <ScriptFile>]\n"
                "  -nogui       run without the window; the log goes to standard output\n"
                "  -port        TCP port to listen on (default 2331)\n"
                "  -listenall   accept debuggers from other hosts (default: this host only).\n"
                "               Whoever reaches the port controls the target and, through\n"
                "               semihosting, can read and write files on this host.\n"
                "  -x           run a script of monitor commands at start-up\n"
                "  -xc          run a script of monitor commands whenever a debugger connects\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    bool console = false;
    // Only -nogui and the help options are handled here. Every other argument, such as -port and
    // its value, is passed on to the server in its original order.
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i], "-nogui")) {
            console = true;
        } else if (isOption(argv[i], "-help") || isOption(argv[i], "--help") || isOption(argv[i], "-?")) {
            printHelp();
            return 0;
        } else {
            arguments.emplace_back(argv[i]);
        }
    }
    // The signals are blocked before the ServerProgram is built, so threads started later inherit
    // the mask and SIGINT and SIGTERM reach the console runner's sigwait.
    if (console)
        GDBSERVER_BlockStopSignals();
    ServerProgram program(std::move(arguments));
    return console ? GDBSERVER_RunConsole(program) : GDBSERVER_RunWindow(program, argc, argv);
}
