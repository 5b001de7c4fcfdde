/*
 * Reads and writes the program's persistent settings in an INI store, one getter and one setter
 * per key, grouped by section: current project, data and project folders, logging, operation
 * timeouts and automatic operation switches. Each getter falls back to a default when the key
 * cannot be read. The folder defaults are worked out at call time from the program or settings
 * folder. Setters write straight through with no checks, so the only range limit applied is the
 * one in GetLogLevel.
 */
#include "project/GlobalSettings.h"

#include "platform/File.h"
#include "platform/Path.h"
#include "settings/Ini.h"

#include <algorithm>
#include <vector>

namespace {

// Returns the stored integer only when INI_GetInt reports 0. Any other result gives fallback, so a
// missing key and a failed read look the same to callers.
int Int(const char* section, const char* key, int fallback)
{
    int value = 0;
    return INI_GetInt(section, key, &value) == 0 ? value : fallback;
}

std::string Text(const char* section, const char* key, const std::string& fallback)
{
    // Zero-filled, so the returned string ends at the first NUL even if the store writes fewer
    // bytes. The buffer holds PATH_MAX_CHARS bytes, which is the size passed to INI_GetString.
    std::vector<char> buffer(PATH_MAX_CHARS, '\0');
    if (INI_GetString(section, key, buffer.data(), buffer.size()) != 0) {
        return fallback;
    }
    return buffer.data();
}

std::string ProgramFolder()
{
    char folder[PATH_MAX_CHARS];
    PATH_ProgramFolder(folder, sizeof folder);
    return folder;
}

std::string FolderOf(const std::string& file)
{
    // Zero-initialised, so the result is an empty string if PATH_Split writes nothing into it.
    char folder[PATH_MAX_CHARS] = {};
    PATH_Split(file.c_str(), nullptr, folder, nullptr, nullptr);
    return folder;
}

}  // namespace

std::string GetCurrentProject()
{
    return Text("PROJECT", "Current", {});
}
void SetCurrentProject(const std::string& path)
{
    INI_SetString("PROJECT", "Current", path.c_str());
}

std::string GetDataFilesPath()
{
    return Text("PATH", "DataFiles", ProgramFolder());
}
void SetDataFilesPath(const std::string& folder)
{
    INI_SetString("PATH", "DataFiles", folder.c_str());
}
void SetDataFilesFolderOf(const std::string& file)
{
    SetDataFilesPath(FolderOf(file));
}

std::string GetProjectFilesPath()
{
    // The samples folder is the default only when it exists on disk; otherwise the program folder
    // is used. The existence check runs on every call, even when the key is set and the default
    // goes unused.
    const std::string samples = ProgramFolder() + "Samples/Solvane/ProjectFiles/";
    return Text("PATH", "ProjectFiles", DIR_Exists(samples.c_str()) ? samples : ProgramFolder());
}
void SetProjectFilesPath(const std::string& folder)
{
    INI_SetString("PATH", "ProjectFiles", folder.c_str());
}
void SetProjectFilesFolderOf(const std::string& file)
{
    SetProjectFilesPath(FolderOf(file));
}

int GetLogLevel()
{
    // Any stored value <= 0, negative ones too, counts as 1.
    int level = 3;
    INI_GetSignedInt("LOG", "LogLevel", &level);
    // Only the getter enforces the 1..9 range. For example, a stored 12 is reported as 9.
    return std::clamp(level, 1, 9);
}
void SetLogLevel(int level)
{
    INI_SetInt("LOG", "LogLevel", level);
}
int GetEnableVentrixLog()
{
    return Int("LOG", "EnableVentrixLog", 0);
}
void SetEnableVentrixLog(int on)
{
    INI_SetInt("LOG", "EnableVentrixLog", on);
}
std::string GetVentrixLogFile()
{
    char folder[PATH_MAX_CHARS];
    PATH_SettingsFolder(folder, sizeof folder);
    // The default is VentrixARM.log, appended directly to the settings folder text.
    return Text("LOG", "VentrixLogFile", std::string(folder) + "VentrixARM.log");
}
void SetVentrixLogFile(const std::string& path)
{
    INI_SetString("LOG", "VentrixLogFile", path.c_str());
}

int GetTimeoutProgram()
{
    return Int("TIMEOUT", "TimeoutProgram", 5000);
}
void SetTimeoutProgram(int ms)
{
    INI_SetInt("TIMEOUT", "TimeoutProgram", ms);
}
int GetTimeoutErase()
{
    // Only the erase timeout defaults to 7500 ms; every other timeout here defaults to 5000 ms.
    return Int("TIMEOUT", "TimeoutErase", 7500);
}
void SetTimeoutErase(int ms)
{
    INI_SetInt("TIMEOUT", "TimeoutErase", ms);
}
int GetTimeoutCheckBlank()
{
    return Int("TIMEOUT", "TimeoutCheckBlank", 5000);
}
void SetTimeoutCheckBlank(int ms)
{
    INI_SetInt("TIMEOUT", "TimeoutCheckBlank", ms);
}
int GetTimeoutCalcCRC()
{
    return Int("TIMEOUT", "TimeoutCalcCRC", 5000);
}
void SetTimeoutCalcCRC(int ms)
{
    INI_SetInt("TIMEOUT", "TimeoutCalcCRC", ms);
}
int GetTimeoutReadBack()
{
    return Int("TIMEOUT", "TimeoutReadBack", 5000);
}
void SetTimeoutReadBack(int ms)
{
    INI_SetInt("TIMEOUT", "TimeoutReadBack", ms);
}

int GetAutoMode()
{
    return Int("OPERATION", "AutoMode", 0);
}
void SetAutoMode(int mode)
{
    INI_SetInt("OPERATION", "AutoMode", mode);
}
int GetAutoDisconnect()
{
    return Int("OPERATION", "AutoDisconnect", 0);
}
void SetAutoDisconnect(int on)
{
    INI_SetInt("OPERATION", "AutoDisconnect", on);
}
int GetAutoUnlock()
{
    return Int("OPERATION", "AutoUnlock", 1);
}
void SetAutoUnlock(int on)
{
    INI_SetInt("OPERATION", "AutoUnlock", on);
}
int GetAutoBlankCheck()
{
    return Int("OPERATION", "AutoBlankCheck", 1);
}
void SetAutoBlankCheck(int on)
{
    INI_SetInt("OPERATION", "AutoBlankCheck", on);
}
int GetSkipBlankAreas()
{
    return Int("OPERATION", "SkipBlankAreas", 0);
}
void SetSkipBlankAreas(int on)
{
    INI_SetInt("OPERATION", "SkipBlankAreas", on);
}
