/*
 * Ties the server's parts together and runs them on two threads: a probe-watch thread, and a
 * session thread that applies the command line and then serves debugger connections. The
 * constructor hands each part references to the shared probe, config, status and link objects, and
 * registers closeAfterError as the log's error handler, so a logged error on any thread ends the
 * debugger session. Stop signals both threads, shuts the session down, joins them and then closes
 * the probe.
 */
#include "gdbserver/GdbServer.h"

#include "gdbserver/Banner.h"
#include "gdbserver/GdbLog.h"
#include "probe/ProbeVersion.h"

#include <algorithm>
#include <cctype>

namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // The casts to unsigned char keep tolower defined for bytes above 0x7F.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "123" or "0x7B"; false for anything else.
bool parsePort(const std::string& text, uint32_t& value)
{
    // A hex prefix needs at least one digit after it, so "0x" alone fails as empty.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // At most eight digits keep the value within 32 bits; the caller still checks the 65535 limit.
    // Example: "0x7B" yields 123.
    if (digits.empty() || digits.size() > 8)
        return false;
    value = 0;
    for (char c : digits) {
        const int d = std::isdigit(static_cast<unsigned char>(c))           ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                            : -1;
        if (d < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    return true;
}

}  // namespace

GdbServer::GdbServer(const VentrixArm& arm, std::string lockFile)
    : probe_(arm, std::move(lockFile)), target_(probe_, config_, status_),
      probeWatch_(probe_, config_, status_, target_), keepAlive_(debugger_),
      monitor_({config_, status_, probe_, target_, keepAlive_}),
      packets_(debugger_, keepAlive_, probe_, target_, monitor_, config_, status_),
      session_(debugger_, packets_, target_, monitor_, config_, status_, stop_)
{
    // The lambda captures this; the destructor removes the handler only after both threads have
    // stopped.
    GDBLOG_SetErrorHandler([this] { closeAfterError(); });
}

GdbServer::~GdbServer()
{
    // Stopping first means no thread is left to run the handler once it is removed.
    stop();
    GDBLOG_SetErrorHandler(nullptr);
}

void GdbServer::logStartBanner()
{
    GDBLOG_Out("%s\n\n\n", GDBSERVER_Banner().c_str());
    int version;
    const char* built;
    {
        // The probe lock is held only for the two queries; a null build text prints as empty.
        ProbeLockGuard guard(probe_.lock);
        version = probe_.arm.GetDLLVersion();
        built = probe_.arm.GetCompileDateTime();
    }
    GDBLOG_Out("%s\n\n\n", PROBE_VersionLine(version, built ? built : "").c_str());
}

void GdbServer::processCommandLine(const std::vector<std::string>& arguments)
{
    // Runs on the session thread before serving. -listenall sets a flag, while -port, -x and -xc
    // each take the next argument. Other words are skipped, and a port that does not parse or is
    // above 65535 is ignored without a message.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool port = equalsNoCase(option, "-port");
        const bool script = equalsNoCase(option, "-x");
        const bool scriptOnConnect = equalsNoCase(option, "-xc");
        if (equalsNoCase(option, "-listenall")) {
            config_.ListenAll = 1;
            continue;
        }
        if (!port && !script && !scriptOnConnect)
            continue;
        if (i + 1 >= arguments.size()) {
            // The missing value is reported through the error log, which also runs the error
            // handler.
            GDBLOG_Error("Missing command line parameter after command '%s'.", port ? "-port" : script ? "-x" : "-xc");
            continue;
        }
        const std::string& value = arguments[++i];
        uint32_t number;
        if (port && parsePort(value, number) && number <= 0xFFFF)
            config_.Port = static_cast<int>(number);
        else if (script)
            monitor_.runScriptFile(value);
        else if (scriptOnConnect)
            session_.setScriptOnConnect(value.substr(0, 259));
    }
}

void GdbServer::start(std::vector<std::string> arguments)
{
    // Clearing the stop request first lets the server start again after a stop.
    stop_.clear();
    // The callback handed to the probe watch closes the debugger connection.
    probeThread_ = std::thread([this] { probeWatch_.run(stop_, [this] { debugger_.close(); }); });
    sessionThread_ = std::thread([this, args = std::move(arguments)] {
        processCommandLine(args);
        session_.serve();
    });
}

void GdbServer::stop()
{
    stop_.request();
    session_.shutdown();
    // Recorded before joining, since a joined thread is no longer joinable; only a server that was
    // started closes the probe and logs the exit.
    const bool running = sessionThread_.joinable() || probeThread_.joinable();
    if (sessionThread_.joinable())
        sessionThread_.join();
    if (probeThread_.joinable())
        probeThread_.join();
    if (running) {
        ProbeLockGuard guard(probe_.lock);
        if (probe_.open)
            probeWatch_.close();
        if (!session_.listenerFailed())  // the session thread has said so already
            GDBLOG_Out("Exiting...\n");
    }
}

// Runs on whichever thread logged the error, through the handler set in the constructor.
void GdbServer::closeAfterError()
{
    probeWatch_.closeAfterError();
    debugger_.close();
}
