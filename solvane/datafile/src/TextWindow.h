// The text window of the record readers: up to 60000 characters of the file
// followed by a terminating zero, refilled when fewer than 1000 remain
// unparsed. A record is at most 521 characters long, so once the window has
// been refilled in front of a record the whole record is inside it.
#pragma once

#include "InputFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TextWindow {
public:
    static constexpr size_t kCapacity = 60000;
    static constexpr size_t kLowWater = 1000;
    static constexpr char kCtrlZ = 26;

    explicit TextWindow(InputFile& file) : file_(file) {}

    // Takes the buffer; false when there is no memory for it.
    bool allocate();
    // Reads more of the file when fewer than kLowWater characters remain; false on a read error.
    bool refill();

    bool atEnd() const { return pos_ == fill_ && ended_; }
    // The character at the read position; 0 at the end of the window.
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }

    // Consumes one line end (CR, LF, or either followed by the other) and counts it.
    bool takeLineEnd();
    // Skips spaces, tabs and line ends, refilling as needed; false on a read error.
    bool skipWhiteSpace();
    // Reads two hexadecimal figures (either case); false when either is none.
    bool takeHexByte(uint8_t& value)
    {
        const int high = kHexValue[static_cast<uint8_t>(text_[pos_])];
        if (high < 0) {
            return false;
        }
        const int low = kHexValue[static_cast<uint8_t>(text_[pos_ + 1])];
        if (low < 0) {
            return false;
        }
        value = static_cast<uint8_t>(high << 4 | low);
        pos_ += 2;
        return true;
    }

    // "Error in line %d: %s" with the current line.
    std::string lineError(const std::string& text) const;

private:
    static constexpr std::array<int8_t, 256> kHexValue = [] {
        std::array<int8_t, 256> table{};
        table.fill(-1);
        for (int c = 0; c < 10; ++c)
            table['0' + c] = static_cast<int8_t>(c);
        for (int c = 0; c < 6; ++c)
            table['A' + c] = table['a' + c] = static_cast<int8_t>(10 + c);
        return table;
    }();

    InputFile& file_;
    std::vector<char> text_;
    size_t fill_ = 0;
    size_t pos_ = 0;
    bool ended_ = false;
    int lines_ = 0;  // line ends passed
};
