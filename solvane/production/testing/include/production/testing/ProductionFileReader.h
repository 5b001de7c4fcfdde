// An independent reader of the production programmer's files for the tests:
// it parses the bytes field by field as the file layouts lay them out and
// computes the CRC on its own, sharing nothing with the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prodfile {

struct Header {
    std::string text;        // up to the first zero byte of the 248-byte field
    uint32_t sizeField = 0;  // offset 248
    uint32_t crc = 0;        // offset 252
};

struct Record {
    uint32_t tag = 0;
    std::vector<uint8_t> data;
    // The data as one little-endian value (1 or 4 bytes), or word i of it.
    uint32_t value() const;
    uint32_t word(size_t i) const;
};

struct ConfigFile {
    Header header;
    std::vector<Record> records;  // without the end record
    std::vector<const Record*> all(uint32_t tag) const;
    const Record* find(uint32_t tag) const;
};

struct Piece {
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t slotOffset = 0;
    uint32_t runningCrc = 0;
    std::vector<uint8_t> bytes;  // the slot's first length bytes
};

struct DataFile {
    Header header;
    std::vector<Piece> pieces;
};

// Both fail with a description of the first deviation from the layout
// (size field, CRC, record chain, directory, slots).
std::optional<ConfigFile> readConfig(std::span<const uint8_t> file, std::string& error);
std::optional<DataFile> readData(std::span<const uint8_t> file, std::string& error);

// Bitwise reflected CRC-32, polynomial 0xEDB88320, start 0, no final inversion.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc);

}  // namespace prodfile
