/*
 * Wraps a GdbServer on the probe API and default lock file, loading its settings at construction.
 * start opens the log file in the settings folder when enabled, then logs the banner and starts
 * the server with the stored arguments. stop shuts the server down, saves settings and closes the
 * log.
 */
#include "ServerProgram.h"

#include "gdbserver/Banner.h"
#include "gdbserver/GdbLog.h"
#include "gdbserver/ServerSettings.h"
#include "platform/Path.h"

ServerProgram::ServerProgram(std::vector<std::string> arguments)
    : server_(PROBE_Api(), ProbeLock::defaultLockFile()), arguments_(std::move(arguments))
{
    GDBSETTINGS_Load(server_.config());
}

ServerProgram::~ServerProgram()
{
    stop();
}

void ServerProgram::setLogFile(bool on)
{
    if (!on) {
        GDBLOGFILE_Close();
        return;
    }
    char folder[PATH_MAX_CHARS];
    PATH_SettingsFolder(folder, sizeof folder);
    GDBLOGFILE_Open(std::string(folder) + "VentrixGDB.log", GDBSERVER_Banner());
}

void ServerProgram::start()
{
    if (server_.config().LogFileEnabled)
        setLogFile(true);
    server_.logStartBanner();
    server_.start(arguments_);
}

void ServerProgram::stop()
{
    // The exchange lets only the first of the destructor, window close and console calls stop the
    // server and save the settings.
    if (stopping_.exchange(true))
        return;
    server_.stop();
    GDBSETTINGS_Save(server_.config());
    GDBLOGFILE_Close();
}
