// What every data file writer does around its format: hold the image, commit
// its pending edits, open the output file, and restore the change counter
// when the write fails.
#pragma once

#include "MemAreaImpl.h"
#include "datafile/OutFile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>

// Runs body with the opened output file while the image is locked. 0 or -1.
int writeImage(memarea& image, const std::string& path, std::string& errorText,
               const std::function<void(OutFile& out)>& body);

// Hands out the data of every range in pieces of at most kRecordBytes bytes
// counted from the range's start; ranges without storage read as 0xFF.
inline constexpr size_t kRecordBytes = 32;
void forEachRecordPiece(const memarea& image,
                        const std::function<void(uint32_t addr, std::span<const uint8_t> bytes)>& fn);

// Walks [start, end] in address order in pieces of at most kSpanPiece bytes:
// the data of the ranges and the gaps between them (bytes == nullptr; ranges
// without storage count as gaps). Without toEnd the walk stops after the last
// address that holds data.
inline constexpr size_t kSpanPiece = 65536;
void forEachSpanPiece(const memarea& image, uint32_t start, uint32_t end, bool toEnd,
                      const std::function<void(uint32_t addr, const uint8_t* bytes, size_t len)>& fn);

// Record text helpers: two upper-case hexadecimal figures per byte.
inline char* putHexByte(char* p, uint8_t value)
{
    static constexpr auto kPairs = [] {
        constexpr char figures[] = "0123456789ABCDEF";
        std::array<char, 512> pairs{};
        for (size_t v = 0; v < 256; ++v) {
            pairs[2 * v] = figures[v >> 4];
            pairs[2 * v + 1] = figures[v & 0xF];
        }
        return pairs;
    }();
    std::memcpy(p, &kPairs[2 * size_t{value}], 2);
    return p + 2;
}
