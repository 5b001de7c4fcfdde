// The buffered output file of the data file writers.
//
// The file is written next to its target and replaces it only when closed
// without an error, so a failed write never leaves a truncated data file.
// Only the first error is recorded, in the text given to OUTFILE_Open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct OutFile;
struct OutFileDeleter {
    void operator()(OutFile* file) const noexcept;
};
using OutFilePtr = std::unique_ptr<OutFile, OutFileDeleter>;

inline constexpr size_t OUTFILE_BUFFER_SIZE = 32768;

// Opens path for writing; nullptr with the error text in errorText. The
// file keeps a reference to errorText for its later errors.
OutFilePtr OUTFILE_Open(const std::string& path, std::string& errorText);
// Appends len bytes; bytes == nullptr appends len bytes of 0xFF.
void OUTFILE_Write(OutFile& file, const void* bytes, size_t len);
// Flushes and, without an earlier error, puts the file in place. 0 or -1.
// A file dropped without closing leaves the target untouched.
int OUTFILE_Close(OutFilePtr file);
