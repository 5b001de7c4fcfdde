// Builds correct Intel HEX and S-record lines for test files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Builds one Intel HEX line: count, big-endian offset and type come before the data, and the
// checksum is the two's complement of the byte sum. For example, type 0, offset 0 and data {01}
// sum to 0x02 and get FE.
inline std::string hexRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                               static_cast<uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    std::string line = ":";
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%.2X", b);
        line += pair;
        sum = static_cast<uint8_t>(sum + b);
    }
    std::snprintf(pair, sizeof pair, "%.2X", static_cast<uint8_t>(-sum));
    return line + pair + "\r\n";
}

inline std::string srecRecord(char type, int addressBytes, uint32_t addr, const std::vector<uint8_t>& data)
{
    // The count byte covers the address, the data and the checksum, which is the +1.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(addressBytes + data.size() + 1)};
    // The address is written in addressBytes bytes, most significant first.
    for (int i = addressBytes - 1; i >= 0; --i) {
        bytes.push_back(static_cast<uint8_t>(addr >> (8 * i)));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    std::string line = std::string("S") + type;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%.2X", b);
        line += pair;
        sum = static_cast<uint8_t>(sum + b);
    }
    // Unlike Intel HEX, the S-record checksum is the ones' complement of the byte sum.
    std::snprintf(pair, sizeof pair, "%.2X", static_cast<uint8_t>(~sum));
    return line + pair + "\r\n";
}
