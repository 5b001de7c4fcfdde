// The per-user key/value store (recent-file lists and the like).
//
// Keys are paths such as "Software\Tavrin\Solvane ARM\Recent File List 0\"
// under REG_CURRENT_USER; key and value names compare without case. The store
// is one text file, "$XDG_CONFIG_HOME/Tavrin/registry.txt" (default
// "~/.config/Tavrin/"), replaced atomically on every change and re-read on
// every query, so several programs can share it.
#pragma once

#include <cstdint>

using RegKey = uint32_t;
inline constexpr RegKey REG_NONE = 0;
inline constexpr RegKey REG_CURRENT_USER = 1;

// Value types.
enum : uint32_t {
    REG_TYPE_SZ = 1,  // zero-terminated text
    REG_TYPE_BINARY = 3,
    REG_TYPE_DWORD = 4,  // 32-bit little-endian number
};

// Opens name (relative to parent, '\' separated), creating it when missing. REG_NONE on failure.
RegKey REG_CreateKey(RegKey parent, const char* name);
void REG_CloseKey(RegKey key);
// 0, or -1 when the value does not exist or the store cannot be written.
int REG_DeleteValue(RegKey key, const char* name);
// 0 or -1. A REG_TYPE_SZ value is stored up to its first zero byte.
int REG_SetValue(RegKey key, const char* name, uint32_t type, const void* data, uint32_t size);
// Reads a value: on entry *size is the room in buffer, on return the value's
// size (a REG_TYPE_SZ value includes its terminator). buffer may be nullptr to
// ask for the size. 0, or -1 when missing or when buffer is too small.
int REG_QueryValue(RegKey key, const char* name, uint32_t* type, void* buffer, uint32_t* size);
