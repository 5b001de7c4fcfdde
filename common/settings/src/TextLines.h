// Line handling shared by the settings engines. Lines end in CR LF when we
// write them; readers accept CR, LF or CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Position after the spaces and tabs at pos.
inline size_t skipBlanks(std::string_view text, size_t pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

// Position of the line break ending the line at pos (or the end of the text).
inline size_t endOfLine(std::string_view text, size_t pos)
{
    while (pos < text.size() && !isLineBreak(text[pos]))
        ++pos;
    return pos;
}

// Start of the line after the one at pos.
inline size_t nextLine(std::string_view text, size_t pos)
{
    pos = endOfLine(text, pos);
    if (pos < text.size() && text[pos] == '\r')
        ++pos;
    if (pos < text.size() && text[pos] == '\n')
        ++pos;
    return pos;
}

// Terminates a last line that has no line break, so text can be appended.
inline void terminateLastLine(std::string& text)
{
    if (!text.empty() && !isLineBreak(text.back()))
        text += "\r\n";
}

// Does the line at pos (after leading blanks when skipLeading) start a section?
inline bool isSectionHeader(std::string_view text, size_t pos, bool skipLeading)
{
    if (skipLeading)
        pos = skipBlanks(text, pos);
    return pos < text.size() && text[pos] == '[';
}
