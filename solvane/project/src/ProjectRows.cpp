/*
 * Builds the name/value rows of the project summary, and the project window title, from the open
 * project's current records. PROJECT_GetRows copies each record once and appends rows in fixed
 * groups: connection, speeds, CPU, then flash. Rows with an empty name and value separate the
 * groups. The target argument adds values that are only shown while connected.
 */
#include "project/ProjectRows.h"

#include "platform/Path.h"
#include "platform/Text.h"
#include "project/DeviceLists.h"
#include "project/Project.h"

#include <cstdio>

namespace {

std::string Hex(uint32_t value)
{
    char text[16];
    // Uppercase hex with a 0x prefix; for example 255 gives "0xFF".
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string Size(uint32_t bytes)
{
    char text[32];
    TEXT_FormatSize(text, sizeof text, bytes);
    return text;
}

// Adaptive clocking takes precedence over auto recognition, and the number is shown only when both
// are off; for example (0, 0, 4000) gives "4000 kHz".
std::string Speed(uint8_t adaptive, uint8_t maxSpeed, uint32_t kHz)
{
    if (adaptive)
        return "Adaptive clocking";
    if (maxSpeed)
        return "Auto recognition";
    return std::to_string(kHz) + " kHz";
}

std::string YesNo(uint8_t on)
{
    return on ? "Yes" : "No";
}

std::string CoreFamily(uint32_t core)
{
    if (core >= 0xFF000000)
        return "Auto";
    switch (core >> 24) {
    case 0: return "Auto";
    case 1: return "Cortex-M1";
    case 2: return "Coldfire";
    case 3: return "Cortex-M3";
    case 4: return "Simulator";
    case 5: return "XScale";
    case 6: return "Cortex-M0";
    case 7: return "ARM7";
    case 9: return "ARM9";
    case 10: return "ARM10";
    case 11: return "ARM11";
    default: return "???";
    }
}

// Unlisted numbers give an empty string, so the Algorithm row then has an empty value.
std::string AlgorithmName(int algorithm)
{
    switch (algorithm) {
    case 1: return "AMD";
    case 16: return "AMD (Extended)";
    case 2: return "Intel";
    case 10: return "Intel (Extended)";
    default: return {};
    }
}

// Indexed with CheckId & 3, so any stored value stays within these four entries.
constexpr const char* kCheckId[] = {"No", "Only manufacturer Id", "Only product Id", "Yes"};

}  // namespace

std::vector<ProjectRow> PROJECT_GetRows(const ProjectTargetState& target)
{
    // With no project open there are no rows at all, not even the separators.
    if (!PROJECT_IsOpen()) {
        return {};
    }
    const ProjectGeneral g = PROJECT_GetGeneral();
    const ProjectConnection c = PROJECT_GetConnection();
    const ProjectCPU cpu = PROJECT_GetCPU();
    const ProjectFlash f = PROJECT_GetFlash();
    std::vector<ProjectRow> rows;
    const auto add = [&rows](std::string name, std::string value) {
        rows.push_back({std::move(name), std::move(value)});
    };

    // The codes follow the reader in the project file: 0 shows the USB port, 1 the serial number
    // and 2 the host name.
    switch (g.ConnectMode) {
    case 0: add("Connection", "USB [Device " + std::to_string(g.USBPort) + "]"); break;
    case 1: add("Connection", "USB [SN " + std::to_string(g.USBSerialNo) + "]"); break;
    case 2: add("Connection", "TCP/IP [" + g.HostName + "]"); break;
    default: add("Connection", "Unknown"); break;
    }
    add("Target interface", c.TargetIF == 1 ? "SWD" : "JTAG");
    add("", "");

    add("Init JTAG speed", Speed(c.UseAdaptive0, c.UseMaxSpeed0, c.Speed0));
    add("JTAG speed", Speed(c.UseAdaptive1, c.UseMaxSpeed1, c.Speed1));
    add("TAP number", c.MultipleTargets ? std::to_string(c.TAP_Number) : "<not used>");
    add("IR len", c.MultipleTargets ? std::to_string(c.IRLen) : "<not used>");
    add("", "");

    if (cpu.HasInternalFlash) {
        add("MCU", MCULIST_GetDisplayName(cpu.McuIndex));
        if (MCULIST_NeedsClock(cpu.McuIndex)) {
            add("Clock speed", cpu.ClockSpeed ? std::to_string(cpu.ClockSpeed) + " Hz" : "Auto recognition");
        }
    } else {
        add("CPU", CoreFamily(cpu.Core));
    }
    add("Endian", cpu.EndianMode ? "Big" : "Little");
    add("Check core Id", YesNo(cpu.CheckCoreID));
    add("Core Id", Hex(cpu.CoreID));
    add("Use target RAM", YesNo(cpu.UseRAM));
    add("RAM address", Hex(cpu.RAMAddr));
    add("RAM size", Size(cpu.RAMSize));
    add("", "");

    // Index 0 or below skips the lookup. Unless custom RAM code is in use, the flash group then
    // falls to the auto-detection branch.
    const auto device = f.DeviceIndex > 0 ? FLASHLIST_Get(f.DeviceIndex) : std::nullopt;
    if (f.UseCustomRAMCode) {
        add("Flash memory", "Custom RAMCode");
        if (target.connected)
            add("Flash size", Size(target.flashSize));
    } else if (device) {
        add("Flash memory", device->name);
        add("Manufacturer", device->manufacturer);
        // The chip size is multiplied by the number of chips, so two chips report double the size.
        add("Size", Size(FLASHLIST_GetChipSize(f.DeviceIndex) * f.OrgNumChips));
        // Only an 8-bit organisation shows id8; 16 and 32 bits both show id16.
        add("Flash Id", Hex(f.OrgNumBits == 8 ? device->id8 : device->id16));
        add("Check flash Id", kCheckId[f.CheckId & 3]);
    } else {
        add("Flash memory", "Auto detection");
        if (target.connected) {
            add("Flash size", Size(target.flashSize));
            add("Algorithm", AlgorithmName(target.algorithm));
        }
    }
    add("Base address", Hex(f.BaseAddr));
    if (!f.UseCustomRAMCode) {
        // For example, 16 bits and 2 chips give "16 bits x 2 chips"; one chip drops the plural.
        add("Organization", std::to_string(f.OrgNumBits) + " bits x " + std::to_string(f.OrgNumChips) + " chip"
                                + (f.OrgNumChips == 1 ? "" : "s"));
    }
    return rows;
}

std::string PROJECT_GetWindowTitle()
{
    // Stays plain "Project" until the project has a name; after that only the base name of its
    // path is appended.
    if (!PROJECT_IsNamed()) {
        return "Project";
    }
    char name[PATH_MAX_CHARS];
    PATH_BaseName(PROJECT_GetName().c_str(), name, sizeof name);
    return std::string("Project - ") + name;
}
