/*
 * Opens data files through the platform file layer and reads them, or reads a memory span in the
 * same way, so a reader can take either source. open turns each failure into one text with a
 * reason picked by reasonFor. read draws from the handle when one is open and from the span
 * otherwise.
 */
#include "InputFile.h"

#include <algorithm>

namespace {

// Maps a platform error to its reason line. The access and read-only errors share one text, and
// any error not listed gets the invalid-handle text.
const char* reasonFor(FileError error)
{
    switch (error) {
    case FileError::FileNotFound: return "File not found!";
    case FileError::PathNotFound: return "Path not found!";
    case FileError::AccessDenied:
    case FileError::ReadOnly: return "Access is denied!";
    case FileError::InvalidDrive: return "Invalid drive!";
    case FileError::BadSyntax: return "The filename syntax is incorrect!";
    default: return "Invalid file handle!";
    }
}

}  // namespace

bool InputFile::open(const std::string& path, std::string& errorText)
{
    // The attributes are fetched before the empty check but used only for a non-empty path. When
    // they are invalid, opening is still tried, so the platform's own error gives the reason.
    const uint32_t attributes = FILE_Attributes(path.c_str());
    FileError error = FileError::None;
    if (path.empty()) {
        error = FileError::BadSyntax;
    } else if (attributes != FILE_ATTR_INVALID && (attributes & FILE_ATTR_DIRECTORY)) {
        error = FileError::AccessDenied;  // a folder is no data file
    } else {
        handle_ = FILE_Open(path.c_str(), FILE_READ | FILE_SHARE_READ);
        if (handle_ == FILE_INVALID) {
            error = FILE_LastError();
        }
    }
    if (error != FileError::None) {
        errorText = "Could not open file [" + path + "]\n" + reasonFor(error);
        return false;
    }
    return true;
}

int64_t InputFile::read(uint8_t* buffer, size_t count)
{
    // An open handle takes precedence; an InputFile built on memory keeps handle_ at FILE_INVALID.
    if (handle_ != FILE_INVALID) {
        return FILE_Read(handle_, buffer, count);
    }
    // Memory reads copy what is left, up to count, and drop it from the span, so the call after
    // the last byte returns 0.
    const size_t n = std::min(count, memory_.size());
    std::copy_n(memory_.begin(), n, buffer);
    memory_ = memory_.subspan(n);
    return static_cast<int64_t>(n);
}
