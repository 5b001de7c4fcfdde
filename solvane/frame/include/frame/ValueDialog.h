// The value dialog: one to three numeric fields, and the address dialog on top
// of it. The field model is plain functions so that every view of the dialog
// behaves the same.
#pragma once

#include "uihost/UiHost.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Text of a value in the field's radix: upper-case hexadecimal figures, a
// minus sign for negative values, no prefix.
std::string VALUE_FormatField(const ValueField& field, int64_t value);
// Whether a typed character may enter the field whose text is text with the
// caret at caret. Control characters pass; a refused character beeps.
bool VALUE_AcceptChar(const ValueField& field, std::string_view text, size_t caret, char character);
// Converts a field's text: optional leading minus sign, then figures of the
// radix. Values beyond 64 bits saturate so that they fail the range check.
int64_t VALUE_ParseField(const ValueField& field, std::string_view text);

struct ValueRangeWarning {
    int field = 0;          // index of the field that gets the focus
    std::string caption;    // "Value out of range"
    std::string text;
};

// Checks the texts of the fields against their limits; on success stores the
// values into the fields and returns nothing.
std::optional<ValueRangeWarning> VALUE_CheckFields(std::span<ValueField> fields, std::span<const std::string> texts);
// The OK button: VALUE_CheckFields, showing the warning box when a value is
// out of range. Returns the field to focus, or -1 when the dialog may close.
int VALUE_ConfirmFields(WindowHandle owner, std::span<ValueField> fields, std::span<const std::string> texts);

// Modal dialog through the UI host; 0 after OK (values stored), non-zero after Cancel.
int VALUE_Dialog(WindowHandle owner, std::string_view title, std::span<ValueField> fields);

struct AddressLimits {
    uint32_t first = 0;
    uint32_t last = 0;
};

// Hexadecimal fields "&Start address" and, when end is given, "&End address".
// With image limits both fields are bound to them and start with them;
// otherwise they are bound to 0..0xFFFFFFFF and start with the caller's values.
// A start above the end counts as Cancel. 0 after OK, non-zero otherwise.
int ADDRESS_Dialog(std::optional<AddressLimits> image, std::string_view title, uint32_t& start, uint32_t* end);
