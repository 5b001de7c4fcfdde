// The input is the file; the image may already hold data a segment runs into.
#include "../src/Readers.h"
#include "FuzzChecks.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto image = MEMAREA_Create();
    const std::array<uint8_t, 16> existing{};
    MEMAREA_AddData(*image, 0x00100000, existing);
    InputFile input({data, size});
    std::string error;
    const int result = readElf(*image, input, error, {});
    checkReaderOutcome(result, error, *image, false);
    return 0;
}
