// Readers and writers of the data file formats: Intel HEX, Motorola
// S-records, raw binary, the C-array export, and executables (ELF) to read.
//
// Readers return 0 on success, -1 when the file cannot be opened (or read),
// -3 when their text buffer cannot be had, -4 when the file does not start
// like the format, -5 after a record error. Their error texts name the line:
// "Error in line %d: %s". The image is locked for the whole read and its
// change counter is 0 after success; on failure the caller discards it.
//
// Writers commit the image's pending edits first and return 0, or -1 with
// the first error text; a failed write leaves the old file untouched and
// restores the image's change counter.
#pragma once

#include "datafile/MemArea.h"

#include <cstdint>
#include <string>

int HEX_Read(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress = {});
int HEX_Write(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress = {});

int SREC_Read(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress = {});
int SREC_Write(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress = {});

// Reads the whole file to consecutive addresses from start.
int BIN_Read(memarea& image, const std::string& path, uint32_t start, std::string& errorText,
             const DataProgress& progress = {});
// Writes [start, end] up to the last byte that holds data; addresses without
// data become 0xFF.
int BIN_Write(memarea& image, const std::string& path, uint32_t start, uint32_t end, std::string& errorText,
              const DataProgress& progress = {});

// Reads the loadable segments of a 32-bit ARM or ColdFire executable at their
// physical addresses; -4 for a file that is not one.
int ELF_Read(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress = {});

// Writes [start, end] as a C source file with one byte array named after the file.
int CARRAY_Write(memarea& image, const std::string& path, uint32_t start, uint32_t end, std::string& errorText,
                 const DataProgress& progress = {});
