// Intel HEX: ":" count, 16-bit offset, type, data, checksum, one record a line.
//
// Addresses: a type 02 record sets a segment base (value x 16), a type 04
// (or 0xFF) record a linear base (value x 65536); each replaces the other, so
// a file that mixes both kinds reads back at the addresses it was written for.
#include "ImageWriter.h"
#include "Readers.h"
#include "RecordFile.h"
#include "RecordText.h"
#include "TextWindow.h"
#include "datafile/DataFormats.h"

#include <array>
#include <cstdio>

namespace {

enum RecordType : uint8_t {
    kData = 0x00,
    kEndOfFile = 0x01,
    kSegmentBase = 0x02,
    kStartSegment = 0x03,
    kLinearBase = 0x04,
    kStartLinear = 0x05,
    kLinearBaseAlt = 0xFF,
};

// Parser state for one file. Both bases persist across records and start at 0, so data before any
// address record lands at its bare 16-bit offset.
struct HexParser {
    memarea& image;
    TextWindow& window;
    const DataProgress& progress;
    uint32_t segmentBase = 0;
    uint32_t linearBase = 0;

    // Parses one record at the read position; an error text, or empty.
    std::string parseRecord()
    {
        if (window.peek() != ':') {
            return "Unexpected character (Expected: :, Found: " + describeChar(window.peek()) + ")";
        }
        window.advance();
        // Sized for the largest record: count, two offset bytes, type, 255 data bytes and
        // checksum.
        std::array<uint8_t, 4 + 255 + 1> bytes;  // count, offset (2), type, data, checksum
        uint8_t sum = 0;
        if (!window.takeHexByte(bytes[0])) {
            return kExpectedHexText;
        }
        const size_t count = bytes[0];
        // After the count byte the loop reads count + 4 more bytes: offset, type, data and the
        // checksum at index count + 4. The sum covers everything except that last byte.
        for (size_t i = 0; i <= count + 4; ++i) {
            if (i > 0 && !window.takeHexByte(bytes[i])) {
                return kExpectedHexText;
            }
            if (i < count + 4) {
                sum = static_cast<uint8_t>(sum + bytes[i]);
            }
        }
        const uint8_t found = bytes[count + 4];
        // A valid record sums to 0 modulo 256, checksum included: count 01, offset 0000, type 00
        // and data 41 sum to 0x42, so the checksum must be 0xBE, the value the message shows as
        // expected.
        if (static_cast<uint8_t>(sum + found) != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Checksum error !\nExpected: 0x%.2X, found: 0x%.2X",
                          static_cast<uint8_t>(-sum), found);
            return text;
        }
        const uint32_t offset = uint32_t{bytes[1]} << 8 | bytes[2];
        const uint8_t* data = &bytes[4];
        switch (bytes[3]) {
        case kData: {
            // Base and offset add in 64 bits: linear base 0xFFFF0000 with offset 0xFFF0 and 32
            // bytes reaches past 0xFFFFFFFF and is refused.
            const uint64_t addr = uint64_t{linearBase} + segmentBase + offset;
            if (addr + count > memarea::kAddressSpace) {
                return kBeyondTopText;
            }
            if (progress) {
                progress(static_cast<uint32_t>(addr), static_cast<uint32_t>(image.ranges.size()));
            }
            if (image.add(static_cast<uint32_t>(addr), count, memarea::Source{data}) != 0) {
                return kAreasOverlapText;
            }
            break;
        }
        // End-of-file and start-address records store nothing here.
        case kEndOfFile:
        case kStartSegment:
        case kStartLinear: break;
        case kSegmentBase:
            if (count != 2) {
                return "Extended address record needs 2 data bytes";
            }
            // Example: data 12 34 gives segment base 0x12340. Clearing the linear base lets the
            // new base alone decide later addresses.
            segmentBase = (uint32_t{data[0]} << 8 | data[1]) << 4;
            linearBase = 0;
            break;
        case kLinearBase:
        case kLinearBaseAlt:
            if (count != 2) {
                return "Extended address record needs 2 data bytes";
            }
            // Example: data 08 00 gives linear base 0x08000000.
            linearBase = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16;
            segmentBase = 0;
            break;
        default: return "Unknown record !";
        }
        return {};
    }
};

// Writes one record as text: a colon, the four head bytes, the data, the two's-complement checksum
// of all of them, then CR LF. The buffer holds the longest record, with 255 data bytes.
void writeRecord(OutFile& out, uint8_t type, uint16_t offset, std::span<const uint8_t> data)
{
    std::array<char, 1 + 2 * (4 + 255 + 1) + 2> line;
    const std::array<uint8_t, 4> head{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                                      static_cast<uint8_t>(offset), type};
    char* p = line.data();
    *p++ = ':';
    uint8_t sum = 0;
    for (uint8_t b : head) {
        p = putHexByte(p, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    for (uint8_t b : data) {
        p = putHexByte(p, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    p = putHexByte(p, static_cast<uint8_t>(-sum));
    *p++ = '\r';
    *p++ = '\n';
    OUTFILE_Write(out, line.data(), static_cast<size_t>(p - line.data()));
}

}  // namespace

int readIntelHex(memarea& image, InputFile& input, std::string& errorText, const DataProgress& progress)
{
    return readRecordFile<HexParser>(image, input, errorText, progress,
                                     {':', "malloc Problem", "Not a hex file", true});
}

int HEX_Read(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress)
{
    InputFile input;
    if (!input.open(path, errorText)) {
        return -1;
    }
    return readIntelHex(image, input, errorText, progress);
}

int HEX_Write(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress)
{
    return writeImage(image, path, errorText, [&](OutFile& out) {
        // Record offsets count from base. It is 0 until the first address record, matching the
        // reader's starting bases.
        uint64_t base = 0;
        forEachRecordPiece(image, [&](uint32_t addr, std::span<const uint8_t> bytes) {
            // A record never crosses a 64 KB line of its base: readers that
            // wrap offsets inside the base's window place it the same.
            while (!bytes.empty()) {
                if (progress) {
                    progress(addr, static_cast<uint32_t>(image.ranges.size()));
                }
                // A new base record is written once addr is more than 0xFF00 past base. Below 1 MB
                // a segment record sets base to addr rounded down to 16, so addr 0x1FF10 gives
                // value 1F F1 and offset 0. Higher up a linear record sets base to the 64 KB line
                // below addr, so addr 0x08001234 gives value 08 00 and offset 0x1234.
                if (addr > base + 0xFF00) {
                    std::array<uint8_t, 2> value;
                    if (addr < 0x100000) {
                        value = {static_cast<uint8_t>(addr >> 12), static_cast<uint8_t>(addr >> 4)};
                        base = addr & ~uint32_t{0xF};
                        writeRecord(out, kSegmentBase, 0, value);
                    } else {
                        value = {static_cast<uint8_t>(addr >> 24), static_cast<uint8_t>(addr >> 16)};
                        base = addr & ~uint32_t{0xFFFF};
                        writeRecord(out, kLinearBase, 0, value);
                    }
                }
                // The record stops at base + 0x10000. With base 0x08000000, 32 bytes at 0x0800FFF0
                // give a 16-byte record; the rest starts at 0x08010000 and gets a new linear
                // record on the next turn.
                const size_t len = static_cast<size_t>(std::min<uint64_t>(bytes.size(), base + 0x10000 - addr));
                writeRecord(out, kData, static_cast<uint16_t>(addr - base), bytes.first(len));
                addr += static_cast<uint32_t>(len);
                bytes = bytes.subspan(len);
            }
        });
        // The end-of-file record closes the file after every range.
        writeRecord(out, kEndOfFile, 0, {});
    });
}
