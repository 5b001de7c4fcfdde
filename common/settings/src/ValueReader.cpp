/*
 * Parses values at a position in a line and records why a parse failed. Each method advances pos_
 * past what it read and returns false after fail has stored the message, so callers chain steps
 * with && and read error() once at the end.
 */
#include "ValueReader.h"

#include "TextLines.h"
#include "platform/Text.h"

#include <limits>

namespace {

std::string boundText(const char* relation, int64_t bound)
{
    return std::string("Expected a value ") + relation + " " + std::to_string(bound);
}

}  // namespace

bool ValueReader::fail(std::string text)
{
    error_ = std::move(text);
    return false;
}

void ValueReader::skipBlanks()
{
    pos_ = ::skipBlanks(text_, pos_);
}

bool ValueReader::expect(char c)
{
    if (at(c)) {
        ++pos_;
        return true;
    }
    std::string text = "Expected '";
    text += c;
    text += "', got '";
    if (pos_ < text_.size())
        text += text_[pos_];
    return fail(text + "'");
}

bool ValueReader::expectName(std::string_view name)
{
    if (text_.substr(pos_).starts_with(name)) {
        pos_ += name.size();
        return true;
    }
    return fail("Expected \"" + std::string(name) + "\"");
}

bool ValueReader::readFigures(uint64_t& magnitude, unsigned base)
{
    // Accumulation stops below this bound so that magnitude * base + figure cannot wrap; the
    // remaining figures are still consumed.
    constexpr uint64_t saturated = std::numeric_limits<uint64_t>::max() / 16 - 16;
    const size_t start = pos_;
    magnitude = 0;
    for (int figure;
         pos_ < text_.size() && (figure = TEXT_HexDigit(text_[pos_])) >= 0 && figure < static_cast<int>(base); ++pos_) {
        if (magnitude < saturated)
            magnitude = magnitude * base + static_cast<unsigned>(figure);
    }
    return pos_ > start;
}

bool ValueReader::readClampedNumber(int64_t minimum, int64_t maximum, int64_t& value)
{
    // A number below minimum is refused, one above maximum is clamped, e.g. 99999999999 with
    // maximum 2147483647 gives 2147483647.
    const bool negative = at('-');
    if (at('-') || at('+'))
        ++pos_;
    uint64_t magnitude = 0;
    if (!readFigures(magnitude, 10))
        return fail("Expecting a number");
    const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (signedValue < minimum)
        return fail(boundText(">=", minimum));
    value = std::min(signedValue, maximum);
    return true;
}

bool ValueReader::readBoundedNumber(int64_t minimum, int64_t maximum, int64_t& value)
{
    skipBlanks();
    uint64_t magnitude = 0;
    bool negative = false;
    // "0x" numbers carry no sign; decimal ones may start with '-' or '+'.
    if (text_.substr(pos_).starts_with("0x")) {
        pos_ += 2;
        readFigures(magnitude, 16);
    } else {
        negative = at('-');
        if (at('-') || at('+'))
            ++pos_;
        readFigures(magnitude, 10);
    }
    const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    // Both bounds refuse here, unlike readClampedNumber; e.g. 3000000000 for a signed 32-bit value
    // fails with "Expected a value <= 2147483647".
    if (signedValue < minimum)
        return fail(boundText(">=", minimum));
    if (signedValue > maximum)
        return fail(boundText("<=", maximum));
    value = signedValue;
    return true;
}

bool ValueReader::readByte(uint8_t& value)
{
    const bool negative = at('-');
    if (negative)
        ++pos_;
    uint64_t magnitude = 0;
    if (!readFigures(magnitude, 10))
        return fail("Expecting a number");
    // Values above 255 are clamped, e.g. "300" reads as 255.
    const int64_t number =
        negative ? -static_cast<int64_t>(magnitude) : std::min<int64_t>(static_cast<int64_t>(magnitude), 255);
    value = static_cast<uint8_t>(number);
    return true;
}

bool ValueReader::readQuoted(size_t maxLength, std::string& value)
{
    if (!expect('"'))
        return false;
    const size_t lineEnd = endOfLine(text_, pos_);
    // The closing quote is searched only up to the end of the line, so a value cannot run onto the
    // next line.
    const size_t close = text_.substr(0, lineEnd).find('"', pos_);
    if (close == std::string_view::npos)
        return fail("Expected '\"' at the end of the text");
    // E.g. with maxLength 3, "abc" is read and "abcd" fails.
    if (close - pos_ > maxLength)
        return fail("Text longer than " + std::to_string(maxLength) + " characters");
    value.assign(text_.substr(pos_, close - pos_));
    pos_ = close + 1;
    return true;
}
