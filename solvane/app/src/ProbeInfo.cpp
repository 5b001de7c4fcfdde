/*
 * Builds the probe library's version line for the log, either from given numbers or by loading the
 * library from the program folder and calling two of its exported functions.
 */
#include "ProbeInfo.h"

#include "platform/Path.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

std::string PROBE_VersionLine(int version, std::string_view compiled)
{
    char text[160];
    // Major, minor and revision take two decimal figures each. For example, 61234 gives major 6,
    // minor 12 and revision 34, and since 34 > 26 the suffix is "z08", so the line reads
    // "V6.12z08". Revision 3 gives "c", and revision 0 gives no suffix.
    const int revision = version % 100;
    std::string suffix;
    if (revision > 26) {
        std::snprintf(text, sizeof text, "z%02d", revision - 26);
        suffix = text;
    } else if (revision > 0) {
        suffix = static_cast<char>('a' + revision - 1);
    }
    std::snprintf(text, sizeof text, "VentrixARM.dll V%d.%.2d%s (DLL compiled %.*s)", version / 10000,
                  (version / 100) % 100, suffix.c_str(), static_cast<int>(compiled.size()), compiled.data());
    return text;
}

std::optional<std::string> PROBE_LoadVersionLine()
{
    char folder[PATH_MAX_CHARS];
    PATH_ProgramFolder(folder, sizeof folder);
    const std::string path = std::string(folder) + "libVentrixARM.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    using VersionFn = int (*)();
    using CompiledFn = const char* (*)();
    const auto version = reinterpret_cast<VersionFn>(dlsym(library, "VENTRIXARM_GetDLLVersion"));
    const auto compiled = reinterpret_cast<CompiledFn>(dlsym(library, "VENTRIXARM_GetCompileDateTime"));
    std::optional<std::string> line;
    if (version && compiled)
        line = PROBE_VersionLine(version(), compiled() ? compiled() : "");
    // The line owns its text, so the library can be unloaded first; a missing symbol leaves the
    // line empty.
    dlclose(library);
    return line;
}
