// Feeds arbitrary text to both device list readers: the flash list first,
// then the same text as an MCU list against it.
#include "project/DeviceLists.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FLASHLIST_Parse(text);
    MCULIST_Parse(text);
    for (int i = 0; i < FLASHLIST_GetCount(); ++i) {
        FLASHLIST_GetChipSize(i);
    }
    return 0;
}
