// The reason texts that file messages end with ("Could not save file [%s]\n" + reason).
#pragma once

#include "platform/File.h"

#include <string_view>

// Gives the reason text that file messages append after the path; each text ends with "!".
inline std::string_view FileErrorText(FileError error)
{
    switch (error) {
    case FileError::FileNotFound: return "File not found!";
    case FileError::PathNotFound: return "Path not found!";
    case FileError::ReadOnly: return "File has read only attribute!";
    case FileError::AccessDenied: return "Access is denied!";
    case FileError::InvalidDrive: return "Invalid drive!";
    case FileError::BadSyntax: return "The filename syntax is incorrect!";
    case FileError::ReadFailed: return "Failed to read data!";
    case FileError::WriteFailed: return "Failed to write data!";
    // Any value without its own case, including ones outside the listed errors, reads as an
    // invalid file handle.
    default: return "Invalid file handle!";
    }
}
