// A data file opened for reading, or data already in memory read the same way.
#pragma once

#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class InputFile {
public:
    InputFile() = default;
    explicit InputFile(std::span<const uint8_t> memory) : memory_(memory) {}
    ~InputFile() { FILE_Close(handle_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path; false with the open-error text of the data file readers:
    // "Could not open file [%s]\n" and the reason.
    bool open(const std::string& path, std::string& errorText);
    // Reads up to count bytes: the number read, 0 at the end, -1 on failure.
    int64_t read(uint8_t* buffer, size_t count);

private:
    FileHandle handle_ = FILE_INVALID;
    std::span<const uint8_t> memory_;
};

// Texts the readers share.
inline constexpr const char* kReadErrorText = "Error reading file.";
inline constexpr const char* kAreasOverlapText = "Areas overlap";
inline constexpr const char* kBeyondTopText = "Data beyond address 0xFFFFFFFF";
inline constexpr const char* kImageBusyText = "The memory image is in use.";
