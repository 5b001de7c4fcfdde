// Raw binary files: the bytes of one address span, nothing else.
#include "ImageWriter.h"
#include "Readers.h"
#include "datafile/DataFormats.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {
// Bytes asked of the input per read; each piece becomes one add call at the next address.
constexpr size_t kPieceSize = 32768;
}

// Loads the whole input as consecutive bytes from start. Each piece begins where the last ended
// and has the same storage kind, so memarea::add joins them into one range unless an existing
// range is in the way.
int readBinary(memarea& image, InputFile& input, uint32_t start, std::string& errorText, const DataProgress& progress)
{
    MemAreaLock hold(image);
    if (!hold) {
        errorText = kImageBusyText;
        return -1;
    }
    std::vector<uint8_t> piece;
    try {
        piece.resize(kPieceSize);
    } catch (const std::bad_alloc&) {
        errorText = "Could not read file. Out of memory.";
        return -3;
    }
    uint64_t addr = start;
    for (;;) {
        if (progress) {
            progress(static_cast<uint32_t>(addr), static_cast<uint32_t>(image.ranges.size()));
        }
        const int64_t n = input.read(piece.data(), piece.size());
        if (n < 0) {
            errorText = kReadErrorText;
            return -1;
        }
        if (n == 0) {
            break;
        }
        // Checked before add so that data past the top gets its own text instead of the overlap
        // text; start 0xFFFFFF00 with a 0x200-byte file fails on the first piece.
        if (addr + static_cast<uint64_t>(n) > memarea::kAddressSpace) {
            errorText = kBeyondTopText;
            return -5;
        }
        if (image.add(static_cast<uint32_t>(addr), static_cast<uint64_t>(n), memarea::Source{piece.data()}) != 0) {
            errorText = kAreasOverlapText;
            return -5;
        }
        addr += static_cast<uint64_t>(n);
    }
    // A freshly loaded image counts as unchanged, although each add raised the counter.
    image.changeCount = 0;
    return 0;
}

int BIN_Read(memarea& image, const std::string& path, uint32_t start, std::string& errorText,
             const DataProgress& progress)
{
    InputFile input;
    if (!input.open(path, errorText)) {
        return -1;
    }
    return readBinary(image, input, start, errorText, progress);
}

int BIN_Write(memarea& image, const std::string& path, uint32_t start, uint32_t end, std::string& errorText,
              const DataProgress& progress)
{
    return writeImage(image, path, errorText, [&](OutFile& out) {
        // toEnd is false, so the file stops at the last data byte within [start, end]; gap pieces
        // come with nullptr, which OUTFILE_Write writes as 0xFF.
        forEachSpanPiece(image, start, end, false, [&](uint32_t addr, const uint8_t* bytes, size_t len) {
            if (progress) {
                progress(addr, static_cast<uint32_t>(image.ranges.size()));
            }
            OUTFILE_Write(out, bytes, len);
        });
    });
}
