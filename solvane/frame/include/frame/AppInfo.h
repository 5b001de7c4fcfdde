// Identity of the flash programmer, fixed at build time.
#pragma once

#include <string_view>

inline constexpr std::string_view APP_TITLE = "Solvane ARM";
inline constexpr int APP_VERSION_MAJOR = 4;
inline constexpr int APP_VERSION_MINOR = 8;
inline constexpr char APP_VERSION_REVISION = 'l';
// "V%d.%.2d" with major and minor, then the revision letter.
inline constexpr std::string_view APP_VERSION_TEXT = "V4.08l";
// major * 10000 + minor * 100 + number of the revision letter (a = 1); stored in project files.
inline constexpr int APP_VERSION =
    APP_VERSION_MAJOR * 10000 + APP_VERSION_MINOR * 100 + (APP_VERSION_REVISION - 'a' + 1);
// Title and version text: the caption of message boxes and progress windows.
inline constexpr std::string_view APP_SHORT_NAME = "Solvane ARM V4.08l";
// Main window caption before the project name is added.
inline constexpr std::string_view APP_CAPTION_BASE = "Tavrin Solvane ARM V4.08l";
// Root of the per-user state (recent-file lists).
inline constexpr std::string_view APP_REGISTRY_ROOT = "Software\\Tavrin\\Solvane ARM\\";
// Appended to the short name in the start-up log line.
inline constexpr std::string_view APP_BUILD_STAMP = " (Solvane compiled Sep 17 2009 09:42:51)";

static_assert(APP_VERSION == 40812);
