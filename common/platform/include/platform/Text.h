// Bounded text formatting, size texts and byte order.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A small printf: %d, %u, %X, %x (upper-case figures in both), %p (eight hex
// figures), %s and %%; ".N" before the letter sets a minimum count of figures
// filled with zeros ("%.8X"); a length letter l is accepted (its argument is a
// long); any other letter prints nothing but consumes an int argument. Output
// beyond size - 1 characters is dropped; the text is always terminated.
// Returns its length.
int TEXT_Format(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int TEXT_FormatV(char* buffer, size_t size, const char* format, va_list args);

// printf into a std::string of any length, with every conversion of the C
// library; for the system's own texts (TEXT_Format serves the algorithms).
std::string TEXT_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string TEXT_PrintfV(const char* format, va_list args);

// Whether a and b are the same text apart from the case of ASCII letters.
bool TEXT_EqualNoCase(std::string_view a, std::string_view b);

// The value of a hexadecimal figure (0-9, a-f, A-F), or -1 for any other character.
int TEXT_HexDigit(int c);

// The plural letter of a count in a message: "s" unless count is 1.
const char* TEXT_Plural(int64_t count);

// A byte count for display: "" for 0, "%d Bytes" when not a multiple of 1024,
// "%d MB" for whole megabytes from 1000 MB on, else "%d KB".
void TEXT_FormatSize(char* buffer, size_t size, uint32_t bytes);

// Byte order of 32-bit values in memory images and target buffers.
void BYTEORDER_Store32(uint8_t* destination, uint32_t value, bool bigEndian);
uint32_t BYTEORDER_Load32(const uint8_t* source, bool bigEndian);
uint32_t BYTEORDER_Swap32(uint32_t value);
void BYTEORDER_Swap32Array(std::span<uint32_t> values);
