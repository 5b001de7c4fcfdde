/*
 * Feeds arbitrary bytes to the Intel HEX reader on an empty image and requires every record error
 * to name its line.
 */
#include "../src/Readers.h"
#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto image = MEMAREA_Create();
    InputFile input({data, size});
    std::string error;
    const int result = readIntelHex(*image, input, error, {});
    checkReaderOutcome(result, error, *image, true);
    return 0;
}
