/*
 * Builds the one-line description of the probe library's version and compile time, opening the
 * library first and giving nothing when it cannot be opened.
 */
#include "probe/ProbeVersion.h"

#include "platform/Text.h"
#include "probe/VentrixArmBinding.h"

std::string PROBE_VersionLine(int version, std::string_view compiled)
{
    // The version packs major, minor and revision as decimal digit pairs. For example, 40812 gives
    // "V4.08l": 12 is revision letter 'l'. Revisions above 26 become "z" plus two digits, so 30
    // gives "z04".
    const int revision = version % 100;
    std::string suffix;
    if (revision > 26)
        suffix = TEXT_Printf("z%02d", revision - 26);
    else if (revision > 0)
        suffix = static_cast<char>('a' + revision - 1);
    return TEXT_Printf("VentrixARM.dll V%d.%.2d%s (DLL compiled %.*s)", version / 10000, (version / 100) % 100,
                       suffix.c_str(), static_cast<int>(compiled.size()), compiled.data());
}

std::optional<std::string> PROBE_LoadVersionLine()
{
    if (!PROBE_TryLoad())
        return std::nullopt;
    const VentrixArm& arm = PROBE_Api();
    const char* compiled = arm.GetCompileDateTime();
    // A null compile time is passed as empty text. The length-bounded %.*s needs no terminator in
    // the view.
    return PROBE_VersionLine(arm.GetDLLVersion(), compiled ? compiled : "");
}
