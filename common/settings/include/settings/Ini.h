// The program's settings file: "<settings folder><program name>.ini".
//
// Loaded on first use, answered from memory, written whole (atomically) after
// every change. Thread-safe. Sections and keys compare with exact case.
// Values that cannot be read, and files that cannot be read or written, are
// reported through the settings error reporter; the same read error of a key
// is reported once, however often the key is looked up.
#pragma once

#include <cstddef>

// 0 and *value when the key exists and reads as a number (0 to 0x7FFFFFFF,
// larger values clamped); 1 when missing or unreadable (the caller keeps its default).
int INI_GetInt(const char* section, const char* key, int* value);
// As INI_GetInt, for a setting whose negative values mean something: reads
// -2^31 to 0x7FFFFFFF.
int INI_GetSignedInt(const char* section, const char* key, int* value);
// 0 when found and read; -1 when missing or unreadable. buffer is cleared first.
int INI_GetString(const char* section, const char* key, char* buffer, size_t size);
// Write "key = value" / key="text" at the top of the section and save the
// file. 0, or -1 when it could not be saved (the change stays in memory) or
// when text holds a double quote or line break, which the file cannot carry.
int INI_SetInt(const char* section, const char* key, int value);
int INI_SetString(const char* section, const char* key, const char* text);

// Binds the engine to another file (nullptr: the default path), loaded on next use.
void INI_UseFile(const char* path);
