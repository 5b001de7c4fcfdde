// The probe library's identity for the start-up log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "VentrixARM.dll V%d.%.2d" and the revision suffix of v mod 100 (a = 1;
// above 26 "z" and two figures), then " (DLL compiled %s)".
std::string PROBE_VersionLine(int version, std::string_view compiled);

// The version line of libVentrixARM.so in the program folder; nothing when
// the library cannot be loaded.
std::optional<std::string> PROBE_LoadVersionLine();
