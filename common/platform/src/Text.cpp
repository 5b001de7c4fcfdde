/*
 * Text helpers: a small printf-like formatter writing into bounded buffers, size and plural
 * wording, 32-bit byte-order conversion, and std::string printf wrappers over vsnprintf.
 * TEXT_FormatV handles %%, %d, %u, %x and %X (both with upper-case digits), %p and %s, with an
 * optional .N minimum figure count and an l length. Any other conversion takes one int argument
 * and prints nothing.
 */
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace {

// Appends to a bounded buffer, dropping what does not fit.
class Output {
public:
    // With a zero size or a null buffer every put does nothing. Otherwise one byte is kept for the
    // terminator, which the destructor writes.
    Output(char* buffer, size_t size) : buffer_(size ? buffer : nullptr), room_(buffer_ ? size - 1 : 0) {}
    ~Output()
    {
        if (buffer_)
            buffer_[length_] = '\0';
    }
    void put(char c)
    {
        if (length_ < room_)
            buffer_[length_++] = c;
    }
    void put(std::string_view text)
    {
        for (char c : text)
            put(c);
    }
    // Counts only the characters stored, not the ones dropped for lack of room.
    int length() const { return static_cast<int>(length_); }

private:
    char* buffer_;
    size_t room_;
    size_t length_ = 0;
};

void putNumber(Output& out, uint32_t magnitude, bool negative, unsigned base, unsigned minFigures)
{
    char figures[32];
    unsigned n = 0;
    do {
        figures[n++] = "0123456789ABCDEF"[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    // Leading zeros pad up to minFigures, so 5 with .3 prints 005. The sign goes before the
    // padding, so -5 with .3 prints -005.
    while (n < minFigures && n < sizeof figures)
        figures[n++] = '0';
    if (negative)
        out.put('-');
    while (n)
        out.put(figures[--n]);
}

}  // namespace

int TEXT_FormatV(char* buffer, size_t size, const char* format, va_list args)
{
    Output out(buffer, size);
    for (const char* p = format; p && *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        ++p;
        unsigned minFigures = 0;
        if (*p == '.') {
            for (++p; *p >= '0' && *p <= '9'; ++p)
                minFigures = std::min(minFigures * 10 + unsigned(*p - '0'), 31u);
        }
        const bool isLong = *p == 'l';
        if (isLong)
            ++p;
        // A long is 32 bits where these texts were written; keep the low 32 bits.
        auto nextInt = [&] { return isLong ? static_cast<int32_t>(va_arg(args, long)) : va_arg(args, int); };
        switch (*p) {
        case '\0': return out.length();
        case '%': out.put('%'); break;
        case 'd': {
            const int32_t value = nextInt();
            // Negating in unsigned arithmetic handles INT32_MIN, whose magnitude 2147483648 only
            // fits in uint32_t.
            const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
            putNumber(out, magnitude, value < 0, 10, minFigures);
            break;
        }
        case 'u': putNumber(out, static_cast<uint32_t>(nextInt()), false, 10, minFigures); break;
        case 'X':
        case 'x': putNumber(out, static_cast<uint32_t>(nextInt()), false, 16, minFigures); break;
        case 'p':
            // Prints the low 32 bits of the pointer as 8 hex figures.
            putNumber(out, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(va_arg(args, void*))), false, 16, 8);
            break;
        case 's':
            if (const char* text = va_arg(args, const char*))
                out.put(text);
            break;
        // Takes one int argument so the following conversions read the arguments after it.
        default: nextInt(); break;
        }
    }
    return out.length();
}

int TEXT_Format(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = TEXT_FormatV(buffer, size, format, args);
    va_end(args);
    return length;
}

const char* TEXT_Plural(int64_t count)
{
    return count == 1 ? "" : "s";
}

void TEXT_FormatSize(char* buffer, size_t size, uint32_t bytes)
{
    constexpr uint32_t KB = 1024, MB = 1024 * 1024;
    // 0 gives empty text. Sizes that are not whole KB print in bytes, whole MB from 1000 MB up
    // print in MB, and other whole KB print in KB: 1500 gives "1500 Bytes", 2048 gives "2 KB", 1
    // MB gives "1024 KB" and 1000 MB gives "1000 MB".
    if (bytes == 0)
        TEXT_Format(buffer, size, "%s", "");
    else if (bytes % KB)
        TEXT_Format(buffer, size, "%d Bytes", static_cast<int>(bytes));
    else if (bytes >= 1000 * MB && bytes % MB == 0)
        TEXT_Format(buffer, size, "%d MB", static_cast<int>(bytes / MB));
    else
        TEXT_Format(buffer, size, "%d KB", static_cast<int>(bytes / KB));
}

void BYTEORDER_Store32(uint8_t* destination, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) {
        // Big-endian puts the top byte first: 0x11223344 is stored as 11 22 33 44, little-endian
        // as 44 33 22 11.
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        destination[i] = static_cast<uint8_t>(value >> shift);
    }
}

uint32_t BYTEORDER_Load32(const uint8_t* source, bool bigEndian)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        value |= static_cast<uint32_t>(source[i]) << shift;
    }
    return value;
}

uint32_t BYTEORDER_Swap32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void BYTEORDER_Swap32Array(std::span<uint32_t> values)
{
    for (uint32_t& value : values)
        value = BYTEORDER_Swap32(value);
}

std::string TEXT_PrintfV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    // The length pass reads a copy, because args cannot be read again once vsnprintf has used it.
    // A negative or zero length gives an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        // Size + 1 lets vsnprintf write its terminator into the string's own trailing NUL slot.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    return text;
}

std::string TEXT_Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = TEXT_PrintfV(format, args);
    va_end(args);
    return text;
}

bool TEXT_EqualNoCase(std::string_view a, std::string_view b)
{
    // Bytes are compared after std::tolower in the current locale; texts of different lengths are
    // never equal.
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

int TEXT_HexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
