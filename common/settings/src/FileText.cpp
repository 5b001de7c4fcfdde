/*
 * Moves whole files between disk and a std::string for the settings engines and turns a FileError
 * into the cause line ending their messages. Reading sizes the string from the file's length,
 * reads into it and leaves it empty on any failure; writing goes through the platform's atomic
 * replace.
 */
#include "FileText.h"

#include "platform/AtomicFile.h"

#include <new>

FileError readFileText(const char* path, std::string& text)
{
    text.clear();
    const FileHandle file = FILE_Open(path, FILE_READ | FILE_SHARE_READ);
    if (file == FILE_INVALID)
        return FILE_LastError();
    FileError error = FileError::None;
    const int64_t size = FILE_Size(file);
    try {
        // A size of zero or less reads nothing, and a failed allocation becomes OutOfMemory
        // instead of an exception reaching the engines' callers.
        text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    } catch (const std::bad_alloc&) {
        error = FileError::OutOfMemory;
    }
    if (error == FileError::None) {
        const int64_t read = FILE_Read(file, text.data(), text.size());
        if (read < 0)
            error = FILE_LastError();
        else
            text.resize(static_cast<size_t>(read));  // the file may have shrunk meanwhile
    }
    FILE_Close(file);
    // Callers keep using text after a failure (a missing settings file starts empty), so no
    // partial content may remain.
    if (error != FileError::None)
        text.clear();
    return error;
}

FileError writeFileText(const char* path, std::string_view text)
{
    return ATOMICFILE_Write(path, text) == 0 ? FileError::None : FILE_LastError();
}

const char* fileErrorText(FileError error, FileTextStyle style, bool writing)
{
    switch (error) {
    case FileError::FileNotFound: return "File not found!";
    case FileError::PathNotFound: return "Path not found!";
    case FileError::ReadOnly: return writing ? "File has read only attribute!" : "Access is denied!";
    case FileError::AccessDenied: return "Access is denied!";
    case FileError::InvalidDrive: return "Invalid drive!";
    case FileError::BadSyntax:
        return style == FileTextStyle::Project ? "The filename syntax is incorrect!" : "Filename syntax is incorrect!";
    case FileError::InvalidHandle: return "Invalid file handle!";
    case FileError::OutOfMemory:
        // Only a failed project read names the buffer; any other out-of-memory case falls through
        // to the generic read or write text.
        if (style == FileTextStyle::Project && !writing)
            return "Unable to create file buffer!";
        [[fallthrough]];
    default: return writing ? "Failed to write data!" : "Failed to read data!";
    }
}
