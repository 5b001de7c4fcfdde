// The probe library's version line, as every program logs it at start-up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "VentrixARM.dll V%d.%.2d" (major v / 10000, minor v / 100 mod 100) and the
// revision suffix of v mod 100 (a = 1; above 26 "z" and two figures), then
// " (DLL compiled %s)".
std::string PROBE_VersionLine(int version, std::string_view compiled);

// The version line of the bound library; nothing when it cannot be loaded,
// which shows no box (the first call through the table does).
std::optional<std::string> PROBE_LoadVersionLine();
