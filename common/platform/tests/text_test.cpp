/*
 * Checks the printf-like formatter and its truncation, the size text, and the 32-bit byte-order
 * helpers. The lambda f formats into one shared 64-byte buffer and copies the result into a
 * std::string at once, so each case keeps its own text while the buffer is reused.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

TEST(TextFormat, Conversions)
{
    char out[64];
    struct Case {
        std::string got, want;
    };
    auto f = [&](auto... args) {
        TEXT_Format(out, sizeof out, args...);
        return std::string(out);
    };
    // Hex figures are upper case for both %X and %x, and %p prints at least eight hex figures. A
    // conversion letter that is not handled prints nothing but still uses up its argument, so 'x'
    // vanishes and 7 goes to %d.
    const Case cases[] = {
        {f("%d", -42), "-42"},
        {f("%.4d", -5), "-0005"},
        {f("%u", 0xFFFFFFFFu), "4294967295"},
        {f("%X", 0xABCDu), "ABCD"},
        {f("%x", 0xabcdu), "ABCD"},  // upper-case figures for %x too
        {f("%.8X", 0x1Fu), "0000001F"},
        {f("%lX", 0x12345678l), "12345678"},
        {f("%p", reinterpret_cast<void*>(0x1234)), "00001234"},
        {f("[%s]", "abc"), "[abc]"},
        {f("100%%"), "100%"},
        {f("a%cb%d", 'x', 7), "ab7"},  // unknown letters consume their argument
        {f("%d", 0), "0"},
        {f("%d", INT32_MIN), "-2147483648"},
        {f("(Algo%d: %s)", 3, "Timeout"), "(Algo3: Timeout)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(TextFormat, TruncatesAndTerminates)
{
    std::array<char, 6> out;
    out.fill('#');
    // The six-byte buffer holds five characters and the terminator. The return value of 5 is the
    // count actually written, not the full length.
    EXPECT_EQ(TEXT_Format(out.data(), out.size(), "%s-%d", "abcd", 123), 5);
    EXPECT_STREQ(out.data(), "abcd-");

    char one = '#';
    // A one-byte buffer gets only the terminator. A null buffer of size 0 is accepted and nothing
    // is written.
    EXPECT_EQ(TEXT_Format(&one, 1, "xyz"), 0);
    EXPECT_EQ(one, '\0');
    EXPECT_EQ(TEXT_Format(nullptr, 0, "xyz"), 0);
}

TEST(TextFormat, SizeTexts)
{
    // KB is used only for exact multiples of 1024, and MB only for exact multiples of 1024 * 1024
    // from 1000 MB up. Otherwise the next smaller unit is shown: 999 MB stays 1022976 KB, and 1025
    // stays in bytes. Zero gives an empty text.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, ""},
        {1, "1 Bytes"},
        {1000, "1000 Bytes"},
        {1025, "1025 Bytes"},
        {1024, "1 KB"},
        {64 * 1024, "64 KB"},
        {1024 * 1024, "1024 KB"},
        {999u * 1024 * 1024, "1022976 KB"},
        {1000u * 1024 * 1024, "1000 MB"},
        {1000u * 1024 * 1024 + 1024, "1024001 KB"},
        {4095u * 1024 * 1024, "4095 MB"},
    };
    char out[32];
    for (const auto& [bytes, text] : cases) {
        TEXT_FormatSize(out, sizeof out, bytes);
        EXPECT_STREQ(out, text) << bytes;
    }
}

TEST(ByteOrder, StoreLoadSwap)
{
    uint8_t bytes[4];
    // Passing true stores the bytes big-endian, so the first byte is 0x11. Passing false stores
    // them little-endian.
    BYTEORDER_Store32(bytes, 0x11223344, true);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(BYTEORDER_Load32(bytes, true), 0x11223344u);
    EXPECT_EQ(BYTEORDER_Load32(bytes, false), 0x44332211u);
    BYTEORDER_Store32(bytes, 0x11223344, false);
    EXPECT_EQ(bytes[0], 0x44);

    std::array<uint32_t, 2> values{0x11223344, 0xA0B0C0D0};
    // Each element is byte-reversed in place.
    BYTEORDER_Swap32Array(values);
    EXPECT_EQ(values[0], 0x44332211u);
    EXPECT_EQ(values[1], 0xD0C0B0A0u);
}
