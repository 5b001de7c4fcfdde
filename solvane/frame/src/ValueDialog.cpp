/*
 * Passes value dialogs to the UI host, and builds on them an address prompt with one hex field, or
 * two when an end is asked for.
 */
#include "frame/ValueDialog.h"

#include "frame/Msg.h"
#include "uihost/UiHost.h"

int VALUE_Dialog(WindowHandle owner, std::string_view title, std::span<ValueField> fields)
{
    return UIHOST_Get().valueDialog(owner, title, fields);
}

int ADDRESS_Dialog(std::optional<AddressLimits> image, std::string_view title, uint32_t& start, uint32_t* end)
{
    // With an image, both fields are bounded by its first and last addresses and start there.
    // Without one, the bounds span the full 32-bit range and the fields start at the caller's
    // values.
    const int64_t minimum = image ? image->first : 0;
    const int64_t maximum = image ? image->last : 0xFFFFFFFF;
    ValueField fields[2] = {
        {16, minimum, maximum, "&Start address", image ? image->first : start},
        {16, minimum, maximum, "&End address", image ? image->last : (end ? *end : 0)},
    };
    // Only the start field is shown when end is null.
    const std::span<ValueField> shown(fields, end ? 2 : 1);
    if (VALUE_Dialog(MSG_GetMainWindow(), title, shown) != 0)
        return 1;
    // A start above the end fails like a cancel; in both cases the caller's values stay unchanged.
    if (end && fields[0].value > fields[1].value)
        return 1;
    start = static_cast<uint32_t>(fields[0].value);
    if (end)
        *end = static_cast<uint32_t>(fields[1].value);
    return 0;
}
