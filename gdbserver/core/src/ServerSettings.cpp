/*
 * Loads and saves ServerConfig through one table that pairs a settings section and key with a
 * pointer to an atomic int field. Both directions always cover the same eleven keys.
 */
#include "gdbserver/ServerSettings.h"

#include "settings/Ini.h"

namespace {

struct Key {
    const char* section;
    const char* name;
    std::atomic<int> ServerConfig::*field;
};

// Adding a row is enough for a setting to be both loaded and saved.
constexpr Key keys[] = {
    {"GENERAL", "StayOnTop", &ServerConfig::StayOnTop},
    {"SERVER", "CacheDataRead", &ServerConfig::CacheDataRead},
    {"SERVER", "VerifyDownload", &ServerConfig::VerifyDownload},
    {"SERVER", "InitRegs", &ServerConfig::InitRegs},
    {"SERVER", "AllowEarlyReply", &ServerConfig::AllowEarlyReply},
    {"TARGET", "InitialSpeed", &ServerConfig::InitialSpeed},
    {"TARGET", "Endian", &ServerConfig::Endian},
    {"TARGET", "ResetType", &ServerConfig::ResetType},
    {"TARGET", "ResetDelay", &ServerConfig::ResetDelay},
    {"LOG", "LogWinEnabled", &ServerConfig::LogWinEnabled},
    {"LOG", "LogFileEnabled", &ServerConfig::LogFileEnabled},
};

}  // namespace

void GDBSETTINGS_Load(ServerConfig& config)
{
    for (const Key& key : keys) {
        int value;
        // A key that INI_GetInt does not report with 0 leaves the field at its current value.
        if (INI_GetInt(key.section, key.name, &value) == 0)
            (config.*key.field) = value;
    }
}

void GDBSETTINGS_Save(const ServerConfig& config)
{
    for (const Key& key : keys)
        INI_SetInt(key.section, key.name, (config.*key.field).load());
}
