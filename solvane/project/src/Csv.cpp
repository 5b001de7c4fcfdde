/*
 * Splits the text of a device list file into data lines and ';'-separated fields, and reads
 * numbers and sector lists out of those fields. DataLines returns views into the caller's text, so
 * that text must outlive the result. Fields copies each field into its own unquoted string. Hex
 * and Dec read leading digits and stop at the first other character. ParseSectors expands each
 * item into sectors and hands them one by one to a callback that can end the walk early.
 */
#include "Csv.h"

#include "platform/Text.h"

#include <algorithm>

namespace devlist {

std::vector<std::string_view> DataLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    bool header = true;
    size_t pos = 0;
    while (pos < text.size()) {
        // Stopping at either CR or LF lets files with any line-end convention split here.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        // One line end: CR, LF, CR LF or LF CR.
        if (pos < text.size()) {
            const char first = text[pos++];
            // A second character is taken only when it is the other line-end character. So "\r\n"
            // and "\n\r" each count as one line end, while "\n\n" is two and leaves an empty line
            // that is dropped below.
            if (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n') && text[pos] != first) {
                ++pos;
            }
        }
        // The first line is dropped whatever it holds, even if it is empty. Empty lines after it
        // are dropped too.
        if (header) {
            header = false;
        } else if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

static std::string_view Trim(std::string_view field)
{
    const size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // find_last_not_of cannot return npos here, because a non-blank character was found at first.
    return field.substr(first, field.find_last_not_of(" \t") - first + 1);
}

static std::string Unquote(std::string_view field)
{
    field = Trim(field);
    if (field.empty() || field.front() != '"') {
        return std::string(field);
    }
    // For `"ab"` the view becomes `ab`. A lone `"` has size 1, so the length is 0 and the result
    // is empty.
    field = field.substr(1, field.size() >= 2 ? field.size() - 2 : 0);
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        text += field[i];
        // Only the first quote of a doubled pair is kept: `a""b` yields `a"b`.
        if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') {
            ++i;
        }
    }
    return text;
}

std::vector<std::string> Fields(std::string_view line)
{
    std::vector<std::string> fields;
    bool quoted = false;
    size_t start = 0;
    // i runs up to line.size() inclusive so that the last field is emitted. A trailing ';'
    // therefore yields a final empty field, and an empty line yields one empty field.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || (line[i] == ';' && !quoted)) {
            fields.push_back(Unquote(line.substr(start, i - start)));
            start = i + 1;
        } else if (line[i] == '"') {
            // While inside quotes a ';' does not split, so `"a;b";c` gives the two fields `a;b`
            // and `c`.
            quoted = !quoted;
        }
    }
    return fields;
}

// Reads hexadecimal figures from pos on and leaves pos after them.
static uint32_t ReadHex(std::string_view text, size_t& pos)
{
    uint32_t value = 0;
    // Stops at the first character for which TEXT_HexDigit is negative. After eight digits, each
    // further digit shifts the oldest ones out of the 32 bits.
    for (int digit; pos < text.size() && (digit = TEXT_HexDigit(text[pos])) >= 0; ++pos) {
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

static uint32_t ReadDec(std::string_view text, size_t& pos)
{
    uint32_t value = 0;
    // Overflow wraps modulo 2^32, as unsigned arithmetic does.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
    }
    return value;
}

uint32_t Hex(std::string_view field)
{
    size_t pos = 0;
    return ReadHex(field, pos);
}

int32_t Dec(std::string_view field)
{
    size_t pos = 0;
    // A lone "-" or "+" reads no digits and gives 0.
    const bool negative = !field.empty() && field[0] == '-';
    if (!field.empty() && (field[0] == '-' || field[0] == '+')) {
        ++pos;
    }
    const uint32_t magnitude = ReadDec(field, pos);
    // The negation is done in unsigned arithmetic and converted back. For "-5", 0u - 5 is
    // 0xFFFFFFFB, which converts to -5.
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

void ParseSectors(std::string_view list, const std::function<bool(FlashSector)>& add)
{
    constexpr uint32_t kMaxSize = 0x1000000;
    // The offset carries over from one item to the next, so an item without ",OFFSET" starts right
    // after the previous item's last sector.
    uint32_t offset = 0;
    size_t start = 0;
    // Text after the last ';' is not an item.
    for (size_t end; (end = list.find(';', start)) != std::string_view::npos; start = end + 1) {
        const std::string_view item = list.substr(start, end - start);
        size_t pos = 0;
        // Example: "400[4],0;" gives size 0x400, count 4 and offset 0, which produces sectors at
        // 0, 0x400, 0x800 and 0xC00.
        const uint32_t size = std::min(ReadHex(item, pos), kMaxSize);
        uint32_t count = 1;
        if (pos < item.size() && item[pos] == '[') {
            ++pos;
            const uint32_t value = ReadDec(item, pos);
            if (pos < item.size() && item[pos] == ']') {
                ++pos;
                // "[0]" counts as one. A '[' without a closing ']' keeps count 1, but a ',' after
                // the digits is still read.
                count = value != 0 ? value : 1;
            }
        }
        if (pos < item.size() && item[pos] == ',') {
            ++pos;
            offset = ReadHex(item, pos);
        }
        // A zero-size item adds no sector, but an offset it gives still applies to the items that
        // follow.
        if (size == 0) {
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!add(FlashSector{offset, size})) {
                return;
            }
            offset += size;
        }
    }
}

}  // namespace devlist
