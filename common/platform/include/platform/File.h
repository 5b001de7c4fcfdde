// File access by path and handle, with the open flags the tool set uses.
//
// Every call records why it failed (FILE_LastError, per thread), so that
// callers can tell "File not found!" from "Access is denied!" in their
// messages. Results: transferred byte counts, or -1 on failure.
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = int;
inline constexpr FileHandle FILE_INVALID = -1;

// FILE_Open flags.
enum : unsigned {
    FILE_READ = 0x01,         // read access
    FILE_WRITE = 0x02,        // write access
    FILE_SHARE_READ = 0x04,   // others may read (always true here)
    FILE_SHARE_WRITE = 0x08,  // others may write (always true here)
    FILE_CREATE = 0x10,       // create: with FILE_NEW only if new, with FILE_TRUNCATE always, else open or create
    FILE_TRUNCATE = 0x20,     // without FILE_CREATE: truncate an existing file
    FILE_APPEND = 0x40,       // position at the end after opening
    FILE_NEW = 0x80,
};

// Why the last FILE_* call (or AtomicFile step) of this thread failed.
enum class FileError {
    None,
    FileNotFound,
    PathNotFound,
    AccessDenied,
    ReadOnly,      // the file exists and carries no write permission
    InvalidDrive,  // the device or medium is not there
    BadSyntax,     // empty or malformed name, name too long
    InvalidHandle,
    ReadFailed,
    WriteFailed,
    OutOfMemory,
};

FileError FILE_LastError();

FileHandle FILE_Open(const char* path, unsigned flags);
// Reads or writes count bytes (short only at the end of the file).
int64_t FILE_Read(FileHandle handle, void* buffer, size_t count);
int64_t FILE_Write(FileHandle handle, const void* buffer, size_t count);
int64_t FILE_Size(FileHandle handle);
// Accepts FILE_INVALID.
void FILE_Close(FileHandle handle);
int FILE_Delete(const char* path);

// FILE_Attributes bits; FILE_ATTR_INVALID when the path does not exist.
enum : uint32_t {
    FILE_ATTR_READONLY = 0x01,
    FILE_ATTR_DIRECTORY = 0x10,
    FILE_ATTR_NORMAL = 0x80,
    FILE_ATTR_INVALID = 0xFFFFFFFF,
};
uint32_t FILE_Attributes(const char* path);

// The file can be opened for reading.
bool FILE_Exists(const char* path);
// The folder (trailing separator allowed) can be opened as a directory.
bool DIR_Exists(const char* path);
