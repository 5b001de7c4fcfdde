// The project document: one sectioned text document in memory, bound to a
// file, written whole (atomically) on save.
//
// Sections compare without case, keys with exact case; new keys are inserted
// in alphabetical order inside their section. Numbers may be decimal or
// "0x" hexadecimal; byte arrays are written "Key[n] = 1, 2, 3". Thread-safe.
// Every operation but New and Open needs an open document; without one the
// warning "No project file opened." is reported and the call fails.
#pragma once

#include <cstddef>
#include <cstdint>

// New empty document bound to path (nullptr: not yet named); refused when a
// file exists at path. Change count 1. 0 or -1.
int PRJDOC_New(const char* path);
// Reads the whole file. Change count 0. 0 or -1 (the document is then closed).
int PRJDOC_Open(const char* path);
void PRJDOC_Close();
bool PRJDOC_IsOpen();
// The bound path, or nullptr (with the warning when no document is open).
// Valid until the document is closed or saved under another path.
const char* PRJDOC_GetPath();
// Empties the document before it is regenerated.
int PRJDOC_Clear();
// Writes the document to path (nullptr: the bound path; a given path becomes
// the bound one). Nothing is written when there are no changes and the path
// is the bound one. 0 or -1.
int PRJDOC_Save(const char* path);
// Number of changes since open or save.
int PRJDOC_GetChangeCount();

// Getters: 0, or -1 when missing or unreadable (the output keeps its default
// or cleared value).
int PRJDOC_GetU32(const char* section, const char* key, uint32_t* value);  // -2^32 .. 2^32-1, low 32 bits kept
int PRJDOC_GetS32(const char* section, const char* key, int32_t* value);
int PRJDOC_GetString(const char* section, const char* key, char* buffer, size_t size);
// Number of bytes read (at most size), or -1.
int PRJDOC_GetBytes(const char* section, const char* key, uint8_t* buffer, size_t size);

// Setters: 0 or -1. A section name of nullptr or "" means before the first section.
int PRJDOC_SetInt(const char* section, const char* key, int32_t value);
int PRJDOC_SetHex(const char* section, const char* key, uint32_t value);
int PRJDOC_SetString(const char* section, const char* key, const char* text);
int PRJDOC_SetBytes(const char* section, const char* key, const uint8_t* bytes, size_t count);
