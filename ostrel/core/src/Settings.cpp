#include "ostrel/Settings.h"

#include "settings/Ini.h"

#include <string_view>

namespace {

constexpr int kSpeedChoices[] = {5,    10,   20,   30,   50,   100,  200,  300,  400,  500,  600,  750,  900,
                                 1000, 1334, 1600, 2000, 2667, 3200, 4000, 4800, 5334, 6000, 8000, 9600, 12000};

constexpr int kUsbPorts = 4;

// How a number of the file reads.
enum class Rule {
    Flag,     // 0/1: any other number counts as set
    Number,   // as it stands
    Speed,    // negative values mean nothing: the default
    UsbPort,  // a device number the probe library offers, else 0
};

struct IntKey {
    const char* section;
    const char* name;
    int OstrelSettings::*field;
    Rule rule;
};

constexpr const char* kInterfaceSection = "GENERAL";  // the probe to connect to
constexpr const char* kHostNameKey = "HostName";

constexpr IntKey kIntKeys[] = {
    {"JTAG", "Speed", &OstrelSettings::Speed, Rule::Speed},
    {"JTAG", "UseMaxSpeed", &OstrelSettings::UseMaxSpeed, Rule::Flag},
    {"JTAG", "UseAdaptive", &OstrelSettings::UseAdaptive, Rule::Flag},
    {"JTAG", "MultipleTargets", &OstrelSettings::MultipleTargets, Rule::Flag},
    {"JTAG", "TAP_Number", &OstrelSettings::TAP_Number, Rule::Number},
    {"JTAG", "IRLen", &OstrelSettings::IRLen, Rule::Number},
    {kInterfaceSection, "ConnectIP", &OstrelSettings::ConnectIP, Rule::Flag},
    {kInterfaceSection, "USBPort", &OstrelSettings::USBPort, Rule::UsbPort},
};

// Reads the keys of one section; a key that is missing or does not read
// keeps the value the record holds.
void readSection(OstrelSettings& settings, std::string_view section)
{
    for (const IntKey& key : kIntKeys) {
        if (key.section != section)
            continue;
        int value = 0;
        const int missing = key.rule == Rule::Speed ? INI_GetSignedInt(key.section, key.name, &value)
                                                    : INI_GetInt(key.section, key.name, &value);
        if (missing)
            continue;
        int& field = settings.*key.field;
        switch (key.rule) {
        case Rule::Flag: field = value != 0 ? 1 : 0; break;
        case Rule::Number: field = value; break;
        case Rule::Speed: field = value < 0 ? OstrelSettings{}.Speed : value; break;
        case Rule::UsbPort: field = value < kUsbPorts ? value : OstrelSettings{}.USBPort; break;
        }
    }
}

}  // namespace

std::span<const int> OSTRELSETTINGS_SpeedChoices()
{
    return kSpeedChoices;
}

OstrelSettings OSTRELSETTINGS_Load(const AdaptiveClockingQuery& queryCapability)
{
    OstrelSettings settings;
    // The interface first: the capability is asked of the probe it names.
    readSection(settings, kInterfaceSection);
    char host[OSTREL_HOSTNAME_MAX + 1];
    if (INI_GetString(kInterfaceSection, kHostNameKey, host, sizeof host) == 0)
        settings.HostName = host;
    const bool capable = ADAPTIVE_IsCapable(queryCapability(settings));
    settings.UseMaxSpeed = capable ? 1 : 0;
    readSection(settings, "JTAG");
    if (!capable)
        settings.UseAdaptive = 0;
    return settings;
}

void OSTRELSETTINGS_Save(const OstrelSettings& settings)
{
    for (const IntKey& key : kIntKeys)
        INI_SetInt(key.section, key.name, settings.*key.field);
    INI_SetString(kInterfaceSection, kHostNameKey, settings.HostName.c_str());
}
