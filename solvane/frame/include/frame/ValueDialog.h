// The value dialog of the flash programmer (owned by its main window) and the
// address dialog on top of it. The field model is in uihost/ValueField.h.
#pragma once

#include "uihost/ValueField.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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
