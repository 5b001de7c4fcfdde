// Reads the value part of a key line and words what went wrong, in the texts
// the settings files have always shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ValueReader {
public:
    ValueReader(std::string_view text, size_t pos) : text_(text), pos_(pos) {}

    void skipBlanks();
    // Consumes c, or fails with "Expected 'c', got 'x'".
    bool expect(char c);
    // Consumes name, or fails with "Expected \"name\"".
    bool expectName(std::string_view name);
    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // Settings file numbers: a sign and decimal figures; below minimum fails,
    // above maximum is clamped.
    bool readClampedNumber(int64_t minimum, int64_t maximum, int64_t& value);
    // Document numbers: "0x" and hexadecimal figures, or a sign and decimal
    // figures (none at all reads as 0); outside [minimum, maximum] fails.
    bool readBoundedNumber(int64_t minimum, int64_t maximum, int64_t& value);
    // One byte of an array: decimal, clamped to 255, a minus sign negates (modulo 256).
    bool readByte(uint8_t& value);
    // A double-quoted text of at most maxLength characters.
    bool readQuoted(size_t maxLength, std::string& value);

    const std::string& error() const { return error_; }

private:
    // Decimal figures at pos_ into magnitude (saturating); false when there are none.
    bool readFigures(uint64_t& magnitude, unsigned base);
    bool fail(std::string text);

    std::string_view text_;
    size_t pos_;
    std::string error_;
};
