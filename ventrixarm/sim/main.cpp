// VentrixSim: hosts the simulated probes and their boards (options: kUsage).

#include "Probe.h"
#include "Server.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace {

// Printed on stdout for --help and on stderr after an unknown option, in both cases before any
// probe is created.
constexpr const char* kUsage =
    "Usage: VentrixSim [--runtime-dir DIR] [--state-dir DIR] [--tcp-port N] [--listen-any]\n"
    "                  [--config FILE | --board FILE [--serial N]] [--boards-dir DIR]\n"
    "\n"
    "Hosts simulated Ventrix probes and the boards behind them.\n"
    "\n"
    "  --runtime-dir DIR  folder of the USB socket (default $VENTRIXSIM_RUNTIME_DIR, else\n"
    "                     $XDG_RUNTIME_DIR/VentrixSim, else /tmp/VentrixSim-<uid>)\n"
    "  --state-dir DIR    folder of the boards' flash contents and probe files (default\n"
    "                     $VENTRIXSIM_STATE_DIR, else $XDG_STATE_HOME/Tavrin/VentrixSim, else\n"
    "                     ~/.local/state/Tavrin/VentrixSim)\n"
    "  --tcp-port N       TCP port for TCP/IP attachment (default 19020, 0: none)\n"
    "  --listen-any       accept TCP connections from other hosts, not only from loopback\n"
    "  --config FILE      probe configuration: {\"probes\": [{\"usb\", \"serial\", \"board\", ...}]}\n"
    "                     (default $VENTRIXSIM_CONFIG)\n"
    "  --board FILE       one probe with this board file on USB 0\n"
    "  --serial N         its serial number (default 50000000)\n"
    "  --boards-dir DIR   board files offered without --config or --board (default\n"
    "                     ETC/Boards beside the program): one probe each, on the USB index\n"
    "                     and serial number the board file names\n"
    "  -h, --help         show this text\n";

// Written by the SIGTERM and SIGINT handler and passed to server.serve as its stop flag.
std::atomic<bool> gStop{false};
void onSignal(int)
{
    gStop = true;
}

// Follows the Linux /proc/self/exe link to find the executable's folder. If that fails, the
// current folder is used.
std::filesystem::path programDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

// An empty variable counts as unset. The last fallback adds the user id, so users on one host get
// separate folders.
std::filesystem::path defaultRuntimeDir()
{
    if (const char* d = std::getenv("VENTRIXSIM_RUNTIME_DIR"); d && *d)
        return d;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x)
        return std::filesystem::path(x) / "VentrixSim";
    return "/tmp/VentrixSim-" + std::to_string(::getuid());
}

// With neither XDG_STATE_HOME nor HOME set, the state goes to a state folder under the runtime
// folder.
std::filesystem::path defaultStateDir()
{
    if (const char* d = std::getenv("VENTRIXSIM_STATE_DIR"); d && *d)
        return d;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x)
        return std::filesystem::path(x) / "Tavrin/VentrixSim";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".local/state/Tavrin/VentrixSim";
    return defaultRuntimeDir() / "state";
}

using nlohmann::json;

// Probe entries from a configuration file: {"probes": [{"usb", "serial", "board", ...}]}.
bool readConfig(const std::filesystem::path& file, std::vector<ventrix::sim::ProbeConfig>& out, std::string& error)
{
    // Every failure is caught here and reported as one message naming the file: a file that cannot
    // be opened, a parse error, a missing probes, serial or board key, or a wrong type.
    try {
        std::ifstream in(file);
        if (!in)
            throw std::runtime_error("could not open it");
        json j = json::parse(in);
        for (const auto& e : j.at("probes")) {
            ventrix::sim::ProbeConfig c;
            // usb is optional and defaults to -1, while serial and board are required.
            c.usbIndex = e.value("usb", -1);
            c.serial = e.at("serial").get<uint32_t>();
            std::filesystem::path board = e.at("board").get<std::string>();
            // Relative board paths are resolved against the configuration file's folder, not the
            // working folder.
            c.boardFile = board.is_absolute() ? board : file.parent_path() / board;
            // Optional keys fall back to ProbeConfig's own defaults.
            c.firmware = e.value("firmware", c.firmware);
            c.hardwareVersion = e.value("hardwareVersion", c.hardwareVersion);
            c.oem = e.value("oem", c.oem);
            c.features = e.value("features", c.features);
            out.push_back(c);
        }
        return true;
    } catch (const std::exception& e) {
        error = "Probe configuration [" + file.string() + "]: " + e.what();
        return false;
    }
}

// One probe per shipped board file, each board naming its probe.
bool defaultProbes(const std::filesystem::path& boardsDir, std::vector<ventrix::sim::ProbeConfig>& out,
                   std::string& error)
{
    // With the error_code form, a missing or unreadable folder yields no files instead of
    // throwing, and that ends in the no-board-files error.
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(boardsDir, ec))
        if (e.path().extension() == ".json")
            files.push_back(e.path());
    // Directory order is unspecified, so the files are sorted to create the probes in a stable
    // order of file names.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        try {
            std::ifstream in(f);
            json j = json::parse(in);
            // A board file without a probe entry is skipped, not treated as an error.
            if (!j.contains("probe"))
                continue;
            ventrix::sim::ProbeConfig c;
            c.usbIndex = j["probe"].value("usb", -1);
            c.serial = j["probe"].at("serial").get<uint32_t>();
            c.boardFile = f;
            out.push_back(c);
        } catch (const std::exception& e) {
            // One unreadable or malformed board file fails the whole list.
            error = "Board file [" + f.string() + "]: " + e.what();
            return false;
        }
    }
    if (out.empty())
        error = "No board files with a probe entry in " + boardsDir.string();
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    ventrix::sim::ServerOptions opt;
    opt.runtimeDir = defaultRuntimeDir();
    opt.stateDir = defaultStateDir();
    std::filesystem::path config, board, boardsDir = programDir() / "ETC" / "Boards";
    uint32_t serial = 50000000;
    // The environment variable is only a default: --config overrides it, and --board wins over
    // both.
    if (const char* c = std::getenv("VENTRIXSIM_CONFIG"); c && *c)
        config = c;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns the option's value and moves i past it. A missing value exits with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "VentrixSim: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // std::stoi and std::stoul throw on text that is not a number. Base 0 lets --serial take
        // 0x hex or octal with a leading 0.
        try {
            if (a == "--runtime-dir")
                opt.runtimeDir = next();
            else if (a == "--state-dir")
                opt.stateDir = next();
            else if (a == "--tcp-port")
                opt.tcpPort = std::stoi(next());
            else if (a == "--listen-any")
                opt.listenAny = true;
            else if (a == "--config")
                config = next();
            else if (a == "--board")
                board = next();
            else if (a == "--serial")
                serial = static_cast<uint32_t>(std::stoul(next(), nullptr, 0));
            else if (a == "--boards-dir")
                boardsDir = next();
            else if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            } else {
                std::cerr << "VentrixSim: unknown option " << a << "\n" << kUsage;
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "VentrixSim: bad value for " << a << "\n";
            return 2;
        }
    }
    std::string error;
    std::vector<ventrix::sim::ProbeConfig> configs;
    bool ok;
    // --board makes a single probe with the given serial and ProbeConfig's default USB index.
    if (!board.empty()) {
        ventrix::sim::ProbeConfig c;
        c.serial = serial;
        c.boardFile = board;
        configs.push_back(c);
        ok = true;
    } else if (!config.empty()) {
        ok = readConfig(config, configs, error);
    } else {
        ok = defaultProbes(boardsDir, configs, error);
    }
    if (!ok) {
        std::cerr << "VentrixSim: " << error << "\n";
        return 1;
    }
    // Every probe is created before the server starts, and the first failure ends the program.
    std::vector<std::unique_ptr<ventrix::sim::Probe>> probes;
    for (const auto& c : configs) {
        auto p = ventrix::sim::Probe::create(c, opt.stateDir, error);
        if (!p) {
            std::cerr << "VentrixSim: " << error << "\n";
            return 1;
        }
        probes.push_back(std::move(p));
    }
    ventrix::sim::Server server(opt, std::move(probes));
    if (!server.start(error)) {
        std::cerr << "VentrixSim: " << error << "\n";
        return 1;
    }
    // The handlers are installed only after the server has started. SIGPIPE is ignored so that
    // writing to a closed connection returns an error instead of ending the process.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    // A program that starts us on demand may block these for its own signal
    // thread, and the mask is inherited: without this we could not be stopped.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    // std::endl flushes, so a process reading stdout sees the ready line as soon as start has
    // succeeded.
    std::cout << "VentrixSim ready" << std::endl;
    server.serve(gStop);
    server.shutdown();
    // Board memory is file backed and written through, so nothing is lost by
    // leaving without tearing down the sessions that may still be running.
    std::_Exit(0);
}
