// Helpers shared by the record readers for their error texts.
#pragma once

#include <cstdio>
#include <string>

// A character as it appears in an error text; control characters by code.
inline std::string describeChar(char c)
{
    if (c > 31 && c < 127) {
        return std::string(1, c);
    }
    char text[8];
    std::snprintf(text, sizeof text, "<0x%.2X>", static_cast<unsigned char>(c));
    return text;
}

inline constexpr const char* kExpectedHexText = "Expected Hex character : 0..9, A..F";
inline constexpr const char* kExpectedLineEndText = "Expected CR or LF";
