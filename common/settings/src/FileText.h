// Whole-file reading and writing for the settings engines, with the cause
// texts their messages end in.
#pragma once

#include "platform/File.h"

#include <string>
#include <string_view>

enum class FileTextStyle {
    Settings,  // the settings file's wording
    Project,   // the project file's wording
};

// Reads the whole file into text. FileError::None on success.
FileError readFileText(const char* path, std::string& text);
// Replaces the file with text atomically. FileError::None on success.
FileError writeFileText(const char* path, std::string_view text);

// "File not found!", "Access is denied!", ... for a failed read or write.
const char* fileErrorText(FileError error, FileTextStyle style, bool writing);
