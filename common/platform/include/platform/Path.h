// Path building and the program's folders.
//
// Paths are narrow texts separated by '/'; there are no drives here, so drive
// parts are always empty. Folders handed out end with '/'. Output buffers are
// always terminated; texts that do not fit are cut unless said otherwise.
#pragma once

#include <cstddef>

// Room for one path, terminator included.
inline constexpr size_t PATH_MAX_CHARS = 260;

// Folder of the running program file, e.g. "/opt/tavrin/bin/".
void PATH_ProgramFolder(char* buffer, size_t size);
// Full path of the running program file.
void PATH_ProgramFile(char* buffer, size_t size);
// Replaces the program folder for this process (tests, relocated installs);
// nullptr returns to the real one.
void PATH_SetProgramFolder(const char* folder);

// Where settings files live: the program folder when a file can be created
// there, else "$XDG_CONFIG_HOME/Tavrin/" (default "~/.config/Tavrin/"),
// created on demand.
void PATH_SettingsFolder(char* buffer, size_t size);

// Splits path into folder (with trailing '/'), name and extension (with its
// dot); each output may be nullptr and holds PATH_MAX_CHARS characters.
void PATH_Split(const char* path, char* drive, char* folder, char* name, char* extension);
// Joins the parts (each may be nullptr or empty); a folder without trailing
// '/' gets one, an extension without leading dot gets one.
void PATH_Make(char* buffer, size_t size, const char* drive, const char* folder, const char* name,
               const char* extension);
// Extension with its dot (".hex"); empty without one or when it does not fit.
void PATH_Extension(const char* path, char* buffer, size_t size);
// Name without folder and extension; empty when it does not fit.
void PATH_BaseName(const char* path, char* buffer, size_t size);
