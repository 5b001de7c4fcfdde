// Motorola S-records: "S", type, count, address (2, 3 or 4 bytes), data,
// checksum (ones' complement of the sum from the count on), one record a line.
#include "ImageWriter.h"
#include "Readers.h"
#include "RecordFile.h"
#include "RecordText.h"
#include "TextWindow.h"
#include "datafile/DataFormats.h"

#include <array>
#include <cstdio>

namespace {

constexpr const char* kUnexpectedText = "Unexpected character";

// Holds the image, the text being read and the progress callback; parseRecord handles one record
// per call.
struct SrecParser {
    memarea& image;
    TextWindow& window;
    const DataProgress& progress;

    // Parses one record at the read position; an error text, or empty.
    std::string parseRecord()
    {
        if (window.peek() != 'S') {
            return kUnexpectedText;
        }
        window.advance();
        const char type = window.peek();
        // Any type character above the control codes is accepted here; only S1 to S3 carry data.
        if (static_cast<unsigned char>(type) <= 31) {
            return kUnexpectedText;
        }
        window.advance();
        // 256 entries hold the count byte plus the most it can announce, 255.
        std::array<uint8_t, 256> bytes;  // count, then address, data and checksum
        if (!window.takeHexByte(bytes[0])) {
            return kExpectedHexText;
        }
        const size_t count = bytes[0];
        // The sum runs over count, address, data and checksum; since the checksum is the ones'
        // complement of the rest, a valid record totals 0xFF. Count 0x03 with address 0x0000 sums
        // to 3, checksum 0xFC, total 0xFF.
        uint8_t sum = bytes[0];
        for (size_t i = 1; i <= count; ++i) {
            if (!window.takeHexByte(bytes[i])) {
                return kExpectedHexText;
            }
            sum = static_cast<uint8_t>(sum + bytes[i]);
        }
        if (sum != 0xFF) {
            return "Checksum error !";
        }
        if (type < '1' || type > '3') {
            // Other record types are checksum-checked and then skipped.
            return {};  // header, count, start address: tested, not used
        }
        // S1 has 2 address bytes, S2 3, S3 4.
        const size_t addressBytes = static_cast<size_t>(type - '0') + 1;
        // The count must cover the address and the checksum.
        if (count < addressBytes + 1) {
            char text[80];
            std::snprintf(text, sizeof text, "Byte count 0x%.2X too small for an S%c record", bytes[0], type);
            return text;
        }
        uint32_t addr = 0;
        for (size_t i = 1; i <= addressBytes; ++i) {
            // The address is read high byte first.
            addr = addr << 8 | bytes[i];
        }
        // Count 0x13 in an S1 record leaves 0x13 - 2 - 1 = 16 data bytes.
        const size_t len = count - addressBytes - 1;
        // Data may end exactly at the top of the address space but not beyond it.
        if (uint64_t{addr} + len > memarea::kAddressSpace) {
            return kBeyondTopText;
        }
        if (progress) {
            progress(addr, static_cast<uint32_t>(image.ranges.size()));
        }
        // Any nonzero result from add is reported as overlapping areas.
        if (image.add(addr, len, memarea::Source{&bytes[1 + addressBytes]}) != 0) {
            return kAreasOverlapText;
        }
        return {};
    }
};

void writeRecord(OutFile& out, char type, int addressBytes, uint32_t addr, std::span<const uint8_t> data)
{
    // Room for 'S', type, count, up to 4 address bytes, up to kRecordBytes data bytes and the
    // checksum in hex, plus CR LF; data must not exceed kRecordBytes.
    std::array<char, 2 + 2 * (1 + 4 + kRecordBytes + 1) + 2> line;
    char* p = line.data();
    *p++ = 'S';
    *p++ = type;
    // The count covers address, data and checksum.
    const auto count = static_cast<uint8_t>(addressBytes + data.size() + 1);
    uint8_t sum = count;
    p = putHexByte(p, count);
    for (int i = addressBytes - 1; i >= 0; --i) {
        const auto b = static_cast<uint8_t>(addr >> (8 * i));
        p = putHexByte(p, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    for (uint8_t b : data) {
        p = putHexByte(p, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    // The checksum makes count, address, data and checksum sum to 0xFF.
    p = putHexByte(p, static_cast<uint8_t>(~sum));
    *p++ = '\r';
    *p++ = '\n';
    OUTFILE_Write(out, line.data(), static_cast<size_t>(p - line.data()));
}

}  // namespace

int readMotorolaSrec(memarea& image, InputFile& input, std::string& errorText, const DataProgress& progress)
{
    return readRecordFile<SrecParser>(image, input, errorText, progress,
                                      {'S', "Malloc problem", "Not a mot file", false});
}

int SREC_Read(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress)
{
    InputFile input;
    if (!input.open(path, errorText)) {
        // errorText is left as open set it.
        return -1;
    }
    return readMotorolaSrec(image, input, errorText, progress);
}

int SREC_Write(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress)
{
    return writeImage(image, path, errorText, [&](OutFile& out) {
        forEachRecordPiece(image, [&](uint32_t addr, std::span<const uint8_t> bytes) {
            if (progress) {
                progress(addr, static_cast<uint32_t>(image.ranges.size()));
            }
            // The record type follows the piece's last address, so the address field is the
            // shortest that fits: 32 bytes at 0xFFF0 end at 0x1000F and go out as S2.
            const uint32_t last = addr + static_cast<uint32_t>(bytes.size()) - 1;
            if (last < 0x10000) {
                writeRecord(out, '1', 2, addr, bytes);
            } else if (last < 0x1000000) {
                writeRecord(out, '2', 3, addr, bytes);
            } else {
                writeRecord(out, '3', 4, addr, bytes);
            }
        });
        // An S9 record with address 0 ends the file after all pieces.
        writeRecord(out, '9', 2, 0, {});
    });
}
