// The value dialog's field model: one to three numeric fields with their
// radix and limits, and the plain functions that format, filter, convert and
// check them, so that every view of the dialog behaves the same.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Opaque window handle (a QWidget* in the Qt programs); nullptr means no owner.
using WindowHandle = void*;

// One numeric field of the value dialog.
struct ValueField {
    int radix = 16;  // 16 or 10
    int64_t minimum = 0;
    int64_t maximum = 0xFFFFFFFF;
    std::string name;   // label left of the edit field ("&Start address")
    int64_t value = 0;  // in: initial value, out: entered value
};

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
    int field = 0;        // index of the field that gets the focus
    std::string caption;  // "Value out of range"
    std::string text;
};

// Checks the texts of the fields against their limits; on success stores the
// values into the fields and returns nothing.
std::optional<ValueRangeWarning> VALUE_CheckFields(std::span<ValueField> fields, std::span<const std::string> texts);
// The OK button: VALUE_CheckFields, showing the warning box when a value is
// out of range. Returns the field to focus, or -1 when the dialog may close.
int VALUE_ConfirmFields(WindowHandle owner, std::span<ValueField> fields, std::span<const std::string> texts);
