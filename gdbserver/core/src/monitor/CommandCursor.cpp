/*
 * Reads a monitor command line from the front of a string_view. Every reader skips blanks, then
 * removes only what it matched, so arguments are read left to right. word and skip leave the text
 * untouched when they fail, while number writes an error text into reply. After a "0x" with no
 * digit following, the prefix has already been consumed.
 */
#include "CommandCursor.h"

#include <cctype>

namespace {

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

bool CommandCursor::atEnd()
{
    skipBlanks();
    return text_.empty();
}

void CommandCursor::skipBlanks()
{
    while (!text_.empty() && isBlank(text_.front()))
        text_.remove_prefix(1);
}

bool CommandCursor::skip(char c)
{
    skipBlanks();
    if (text_.empty() || text_.front() != c)
        return false;
    text_.remove_prefix(1);
    return true;
}

bool CommandCursor::word(std::string_view name)
{
    skipBlanks();
    if (text_.size() < name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text_[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    // A word must end here: "R" matches "R 0x20" or "R,0x20" but not "Read".
    if (text_.size() > name.size() && isWordChar(text_[name.size()]))
        return false;
    text_.remove_prefix(name.size());
    return true;
}

bool CommandCursor::number(uint32_t& value, std::string& reply)
{
    skipBlanks();
    value = 0;
    // Only a lowercase "0x" starts a hexadecimal number; "0X10" reads as decimal 0 and leaves
    // "X10".
    if (text_.size() >= 2 && text_[0] == '0' && text_[1] == 'x') {
        text_.remove_prefix(2);
        size_t n = 0;
        for (; n < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[n])); ++n) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[n])));
            // Each digit shifts the value 4 bits, so with 9 or more digits only the last 8 remain.
            value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (n == 0) {
            reply = "Expected a hexadecimal digit (0-9, A-F) after hex specified \"0x\"";
            return false;
        }
        text_.remove_prefix(n);
        return true;
    }
    size_t n = 0;
    for (; n < text_.size() && text_[n] >= '0' && text_[n] <= '9'; ++n)
        value = value * 10 + static_cast<uint32_t>(text_[n] - '0');
    if (n == 0) {
        reply = "Expected an decimal digit (0-9)";
        return false;
    }
    text_.remove_prefix(n);
    return true;
}

std::string CommandCursor::text(size_t maxLength)
{
    skipBlanks();
    std::string result;
    // Characters past maxLength are still consumed, just not kept.
    const auto take = [&] {
        if (result.size() < maxLength)
            result += text_.front();
        text_.remove_prefix(1);
    };
    if (!text_.empty() && text_.front() == '"') {
        text_.remove_prefix(1);
        // A quoted name ends at the closing quote or at a line break; a missing closing quote is
        // accepted.
        while (!text_.empty() && text_.front() != '"' && text_.front() != '\r' && text_.front() != '\n')
            take();
        if (!text_.empty() && text_.front() == '"')
            text_.remove_prefix(1);
    } else {
        while (!text_.empty() && !isBlank(text_.front()) && text_.front() != ',')
            take();
    }
    // A comma after either form is skipped, so the next read starts at the following argument.
    skip(',');
    return result;
}
