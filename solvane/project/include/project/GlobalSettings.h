// The flash programmer's global settings: kept in the program's settings
// file, read when needed and written at once. Each getter falls back to the
// setting's default when the key is missing or unreadable.
#pragma once

#include <string>

// PROJECT/Current: the last opened or saved project; empty when none.
std::string GetCurrentProject();
void SetCurrentProject(const std::string& path);
// PATH/DataFiles and PATH/ProjectFiles: folders of the file dialogs.
std::string GetDataFilesPath();
void SetDataFilesPath(const std::string& folder);
std::string GetProjectFilesPath();
void SetProjectFilesPath(const std::string& folder);
// Stores the folder (with trailing separator) of a chosen file.
void SetDataFilesFolderOf(const std::string& file);
void SetProjectFilesFolderOf(const std::string& file);

// LOG
int GetLogLevel();  // 3, clamped to 1..9
void SetLogLevel(int level);
int GetEnableVentrixLog();  // 0
void SetEnableVentrixLog(int on);
std::string GetVentrixLogFile();  // "VentrixARM.log" in the settings folder
void SetVentrixLogFile(const std::string& path);

// TIMEOUT, milliseconds
int GetTimeoutProgram();  // 5000
void SetTimeoutProgram(int ms);
int GetTimeoutErase();  // 7500
void SetTimeoutErase(int ms);
int GetTimeoutCheckBlank();  // 5000
void SetTimeoutCheckBlank(int ms);
int GetTimeoutCalcCRC();  // 5000
void SetTimeoutCalcCRC(int ms);
int GetTimeoutReadBack();  // 5000
void SetTimeoutReadBack(int ms);

// OPERATION
int GetAutoMode();  // 0 affected sectors, 1 selected sectors, 2 all sectors
void SetAutoMode(int mode);
int GetAutoDisconnect();  // 0
void SetAutoDisconnect(int on);
int GetAutoUnlock();  // 1
void SetAutoUnlock(int on);
int GetAutoBlankCheck();  // 1
void SetAutoBlankCheck(int on);
int GetSkipBlankAreas();  // 0
void SetSkipBlankAreas(int on);
