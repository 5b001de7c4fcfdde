// Replacing a file without ever leaving it half written.
//
// The new contents go to a temporary file in the target's folder, which is
// flushed to disk and then renamed over the target. If anything fails before
// the rename, the old file is untouched and the temporary file is removed.
// A target without write permission is refused (FileError::ReadOnly), as the
// file would have been had it been rewritten in place.
#pragma once

#include "platform/File.h"

#include <span>
#include <string>
#include <string_view>

class AtomicFile {
public:
    explicit AtomicFile(std::string targetPath);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. 0 or -1 (see error()).
    int open();
    // Appends bytes. 0 or -1.
    int write(std::span<const std::byte> bytes);
    int write(std::string_view text);
    // Flushes and renames over the target. 0 or -1; after -1 the target is unchanged.
    int commit();

    FileError error() const { return error_; }
    const std::string& targetPath() const { return target_; }

private:
    int fail(FileError error);
    void discard();

    std::string target_;
    std::string temporary_;
    FileHandle handle_ = FILE_INVALID;
    FileError error_ = FileError::None;
    bool committed_ = false;
};

// Writes contents to path atomically. 0 or -1; FILE_LastError() tells why.
int ATOMICFILE_Write(const char* path, std::string_view contents);
