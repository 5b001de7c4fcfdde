// The reading position in a monitor command line, with the word, number and
// text syntax that every command shares. Blanks are skipped before each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CommandCursor {
public:
    explicit CommandCursor(std::string_view text) : text_(text) {}

    std::string_view rest() const { return text_; }
    bool atEnd();
    void skipBlanks();
    // Skips the character when it comes next.
    bool skip(char c);
    // A case-insensitive word not followed by a letter, digit or underscore.
    bool word(std::string_view name);
    // "0x" and hexadecimal digits, or decimal digits; wraps at 32 bits. A
    // missing number writes its error text to reply.
    bool number(uint32_t& value, std::string& reply);
    // A file or device name: quoted, or up to a blank or comma; then blanks
    // and one comma are skipped. Characters beyond maxLength are dropped.
    std::string text(size_t maxLength);

    // Space, tab, CR and LF.
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

private:
    std::string_view text_;
};
