// Small helpers for tests that build and inspect memory images.
#pragma once

#include "datafile/MemArea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Names table-driven cases after their "name" field.
struct CaseName {
    template <typename T>
    std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        return info.param.name;
    }
};

using Layout = std::vector<std::pair<uint32_t, uint32_t>>;  // (start, size) of each range

inline Layout layoutOf(memarea& image)
{
    Layout layout;
    uint32_t start = 0;
    uint32_t size = 0;
    for (uint32_t i = 0; MEMAREA_GetRange(image, i, start, size); ++i) {
        layout.emplace_back(start, size);
    }
    return layout;
}

// The byte every test image holds at addr, so moved or cut data can be checked.
inline uint8_t patternAt(uint32_t addr)
{
    return static_cast<uint8_t>((addr * 7) ^ (addr >> 8));
}

inline std::vector<uint8_t> patternBytes(uint32_t addr, uint32_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t k = 0; k < size; ++k) {
        bytes[k] = patternAt(addr + k);
    }
    return bytes;
}

inline int addPattern(memarea& image, uint32_t addr, uint32_t size)
{
    return MEMAREA_AddData(image, addr, patternBytes(addr, size));
}

// True when every byte of every range still holds its pattern value.
inline bool holdsPattern(memarea& image)
{
    for (auto [start, size] : layoutOf(image)) {
        for (uint32_t k = 0; k < size; ++k) {
            if (MEMAREA_ReadByte(image, start + k) != patternAt(start + k)) {
                return false;
            }
        }
    }
    return true;
}
