/*
 * Implements the value dialog's field rules so that every view formats, filters and checks numbers
 * alike. figureValue maps a character to its figure value, and isFigure compares that value with
 * the field's radix. VALUE_AcceptChar filters typing with it and VALUE_ParseField reads text with
 * it. VALUE_CheckFields parses each text, tests it against the field's limits and stores the
 * values only when all fields pass. VALUE_ConfirmFields turns a failed check into a warning box
 * and returns the field to focus.
 */
#include "uihost/ValueField.h"

#include "uihost/UiHost.h"

#include <cctype>
#include <limits>

namespace {

constexpr int kRefusedBeepHz = 440;
constexpr int kRefusedBeepMs = 100;
constexpr std::string_view kRangeCaption = "Value out of range";

int figureValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    const int lower = std::tolower(static_cast<unsigned char>(character));
    if (lower >= 'a' && lower <= 'z')
        return lower - 'a' + 10;
    // A non-figure gets a value no radix reaches, so isFigure refuses it; a letter beyond the
    // radix, such as 'G' in hexadecimal, fails the same comparison.
    return std::numeric_limits<int>::max();
}

bool isFigure(const ValueField& field, char character)
{
    return figureValue(character) < field.radix;
}

}  // namespace

std::string VALUE_FormatField(const ValueField& field, int64_t value)
{
    const bool negative = value < 0;
    // Negating as unsigned also covers INT64_MIN, whose magnitude does not fit int64_t. Example:
    // -255 in radix 16 gives magnitude 255, figures F and F, and the text "-FF".
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string figures;
    do {
        figures.insert(figures.begin(), "0123456789ABCDEF"[magnitude % static_cast<uint64_t>(field.radix)]);
        magnitude /= static_cast<uint64_t>(field.radix);
    } while (magnitude != 0);
    return negative ? "-" + figures : figures;
}

bool VALUE_AcceptChar(const ValueField& field, std::string_view text, size_t caret, char character)
{
    const auto code = static_cast<unsigned char>(character);
    if (code < 0x20 || code == 0x7F)
        return true;
    if (isFigure(field, character))
        return true;
    // A minus sign is let in only at the start, only once and only when the field allows negative
    // values.
    if (character == '-' && field.minimum < 0 && caret == 0 && !text.starts_with('-'))
        return true;
    UIHOST_Get().beep(kRefusedBeepHz, kRefusedBeepMs);
    return false;
}

int64_t VALUE_ParseField(const ValueField& field, std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    const auto radix = static_cast<uint64_t>(field.radix);
    // Magnitude limit of the sign; anything beyond saturates there.
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    // Reading stops at the first non-figure, so empty text or a lone "-" gives 0.
    for (const char character : text) {
        if (!isFigure(field, character))
            break;
        const auto figure = static_cast<uint64_t>(figureValue(character));
        // Tests whether magnitude*radix+figure would exceed limit, without overflowing.
        if (magnitude > (limit - figure) / radix) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * radix + figure;
    }
    // For a saturated negative text the magnitude is 2^63, and 0 minus it, cast to int64_t, is
    // INT64_MIN.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

std::optional<ValueRangeWarning> VALUE_CheckFields(std::span<ValueField> fields, std::span<const std::string> texts)
{
    std::vector<int64_t> values;
    for (size_t i = 0; i < fields.size(); ++i) {
        const ValueField& field = fields[i];
        // A field without a text reads as empty, so its value is 0.
        const int64_t value = VALUE_ParseField(field, i < texts.size() ? std::string_view(texts[i]) : "");
        const char* limitText = nullptr;
        int64_t limit = 0;
        if (value < field.minimum) {
            limitText = "\" exceeds minimum value.\nMinimum value is: ";
            limit = field.minimum;
        } else if (value > field.maximum) {
            limitText = "\" exceeds maximum value.\nMaximum value is: ";
            limit = field.maximum;
        }
        // The first field out of range wins. Its limit is shown in the field's own radix, e.g. a
        // hexadecimal maximum of 0xFFFFFFFF appears as FFFFFFFF.
        if (limitText)
            return ValueRangeWarning{static_cast<int>(i), std::string(kRangeCaption),
                                     "\"" + field.name + limitText + VALUE_FormatField(field, limit)};
        values.push_back(value);
    }
    // Values are stored only after every field has passed, so a failed check leaves all fields
    // unchanged.
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i].value = values[i];
    return std::nullopt;
}

int VALUE_ConfirmFields(WindowHandle owner, std::span<ValueField> fields, std::span<const std::string> texts)
{
    const auto warning = VALUE_CheckFields(fields, texts);
    if (!warning)
        return -1;
    MessageBoxRequest request;
    request.owner = owner;
    request.caption = warning->caption;
    request.text = warning->text;
    request.icon = MsgIcon::Warning;
    UIHOST_Get().messageBox(request);
    return warning->field;
}
