// What every reader must hold for any input: a result it documents, an error
// text with the line for every record failure, and a well-formed image.
#pragma once

#include "datafile/MemArea.h"

#include <cstdint>
#include <cstdlib>
#include <string>

inline void checkReaderOutcome(int result, const std::string& error, memarea& image, bool lineErrors)
{
    if (result > 0 || result < -5) {
        std::abort();
    }
    if (result != 0 && (error.empty() || (lineErrors && error.rfind("Error in line ", 0) != 0))) {
        std::abort();
    }
    // Ranges ascend and never overlap or pass the top of the address space.
    uint64_t previousEnd = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    for (uint32_t i = 0; MEMAREA_GetRange(image, i, start, size); ++i) {
        if (size == 0 || start < previousEnd || uint64_t{start} + size > (uint64_t{1} << 32)) {
            std::abort();
        }
        previousEnd = uint64_t{start} + size;
    }
}
