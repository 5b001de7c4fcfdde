#include "ostrel/Settings.h"

#include "settings/Ini.h"

namespace {

struct IntKey {
    const char* section;
    const char* name;
    int OstrelSettings::*field;
};

// Every number the file carries, in the order the file keeps them.
constexpr IntKey kIntKeys[] = {
    {"JTAG", "Speed", &OstrelSettings::Speed},
    {"JTAG", "UseMaxSpeed", &OstrelSettings::UseMaxSpeed},
    {"JTAG", "UseAdaptive", &OstrelSettings::UseAdaptive},
    {"JTAG", "MultipleTargets", &OstrelSettings::MultipleTargets},
    {"JTAG", "TAP_Number", &OstrelSettings::TAP_Number},
    {"JTAG", "IRLen", &OstrelSettings::IRLen},
    {"GENERAL", "ConnectIP", &OstrelSettings::ConnectIP},
    {"GENERAL", "USBPort", &OstrelSettings::USBPort},
};
constexpr const char* kHostNameSection = "GENERAL";
constexpr const char* kHostNameKey = "HostName";

constexpr int kSpeedChoices[] = {5,    10,   20,   30,   50,   100,  200,  300,  400,  500,  600,  750,  900,
                                 1000, 1334, 1600, 2000, 2667, 3200, 4000, 4800, 5334, 6000, 8000, 9600, 12000};

constexpr int kDefaultSpeed = 5;
constexpr int kUsbPorts = 4;

// A 0/1 key: any other number counts as set.
int readFlag(const char* section, const char* key, int fallback)
{
    int value = fallback;
    INI_GetInt(section, key, &value);
    return value != 0 ? 1 : 0;
}

int readInt(const char* section, const char* key, int fallback)
{
    int value = fallback;
    INI_GetInt(section, key, &value);
    return value;
}

}  // namespace

std::span<const int> OSTRELSETTINGS_SpeedChoices()
{
    return kSpeedChoices;
}

OstrelSettings OSTRELSETTINGS_Load(const AdaptiveClockingQuery& queryCapability)
{
    OstrelSettings settings;
    settings.ConnectIP = readFlag("GENERAL", "ConnectIP", 0);
    settings.USBPort = readInt("GENERAL", "USBPort", 0);
    if (settings.USBPort >= kUsbPorts)
        settings.USBPort = 0;
    char host[OSTREL_HOSTNAME_MAX + 1];
    if (INI_GetString(kHostNameSection, kHostNameKey, host, sizeof host) == 0)
        settings.HostName = host;

    const bool capable = ADAPTIVE_IsCapable(queryCapability(settings));
    // A negative speed means nothing: it reads as the default.
    int speed = kDefaultSpeed;
    INI_GetSignedInt("JTAG", "Speed", &speed);
    settings.Speed = speed < 0 ? kDefaultSpeed : speed;
    settings.UseMaxSpeed = readFlag("JTAG", "UseMaxSpeed", capable ? 1 : 0);
    settings.UseAdaptive = capable ? readFlag("JTAG", "UseAdaptive", 0) : 0;
    settings.MultipleTargets = readFlag("JTAG", "MultipleTargets", 0);
    settings.TAP_Number = readInt("JTAG", "TAP_Number", 0);
    settings.IRLen = readInt("JTAG", "IRLen", 0);
    return settings;
}

void OSTRELSETTINGS_Save(const OstrelSettings& settings)
{
    for (const IntKey& key : kIntKeys)
        INI_SetInt(key.section, key.name, settings.*key.field);
    INI_SetString(kHostNameSection, kHostNameKey, settings.HostName.c_str());
}
