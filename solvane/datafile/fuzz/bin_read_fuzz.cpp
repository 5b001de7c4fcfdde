// The first four bytes choose the start address, the rest is the file; the
// image may already hold data the file runs into.
#include "../src/Readers.h"
#include "FuzzChecks.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const uint32_t start = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
    auto image = MEMAREA_Create();
    const std::array<uint8_t, 16> existing{};
    MEMAREA_AddData(*image, 0x80000000, existing);
    InputFile input({data + 4, size - 4});
    std::string error;
    const int result = readBinary(*image, input, start, error, {});
    checkReaderOutcome(result, error, *image, false);
    return 0;
}
