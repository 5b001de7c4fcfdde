// Where the settings engines send their messages.
//
// The engines never show anything themselves: errors go to the error reporter
// (the program installs one that calls MSG_ReportError), warnings to the
// warning reporter. Until one is installed, a UI host box is shown: caption
// "Error" for errors, " Warning" for warnings. Reporters are called without
// any engine lock held. nullptr restores the default.
#pragma once

using SettingsReporter = void (*)(const char* text);

void SETTINGS_SetErrorReporter(SettingsReporter reporter);
void SETTINGS_SetWarningReporter(SettingsReporter reporter);
