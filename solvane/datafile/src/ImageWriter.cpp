/*
 * Supplies the steps every data file writer shares and two walks the formats use to visit the
 * image. writeImage holds the image lock for the whole write, folds pending edits into the ranges,
 * opens the output file, lets the format's body fill it, and closes it. forEachRecordPiece feeds
 * record formats fixed-size pieces of each range; forEachSpanPiece feeds span formats
 * address-ordered data and gap pieces. Both walks read image.ranges directly and are called inside
 * writeImage's body, where the lock is held.
 */
#include "ImageWriter.h"

#include "InputFile.h"

#include <algorithm>
#include <array>

int writeImage(memarea& image, const std::string& path, std::string& errorText,
               const std::function<void(OutFile& out)>& body)
{
    MemAreaLock hold(image);
    if (!hold) {
        errorText = kImageBusyText;
        return -1;
    }
    // The counter is saved first because commitEdits sets it to 0. A failed open or close restores
    // it, so the image still counts as changed even though its edits now sit in the ranges.
    const uint32_t before = image.changeCount;
    image.commitEdits();
    OutFilePtr out = OUTFILE_Open(path, errorText);
    int result = -1;
    if (out) {
        body(*out);
        // The body's writes go through OUTFILE_Write, which records errors on the file; the close
        // reports them and only then replaces the target.
        result = OUTFILE_Close(std::move(out));
    }
    if (result != 0) {
        image.changeCount = before;
    }
    return result;
}

void forEachRecordPiece(const memarea& image,
                        const std::function<void(uint32_t addr, std::span<const uint8_t> bytes)>& fn)
{
    // Read in place of ranges without storage: kRecordBytes bytes of 0xFF, built once.
    static constexpr auto kBlank = [] {
        std::array<uint8_t, kRecordBytes> blank{};
        blank.fill(0xFF);
        return blank;
    }();
    for (const MemRange& r : image.ranges) {
        // Pieces count from each range's own start, so a 70-byte range at 0x1000 yields 32 bytes
        // at 0x1000, 32 at 0x1020 and 6 at 0x1040. No piece spans two ranges.
        for (uint64_t offset = 0; offset < r.size(); offset += kRecordBytes) {
            const size_t len = static_cast<size_t>(std::min<uint64_t>(kRecordBytes, r.size() - offset));
            const uint8_t* bytes = r.hasStorage() ? r.data() + offset : kBlank.data();
            fn(static_cast<uint32_t>(r.start + offset), {bytes, len});
        }
    }
}

void forEachSpanPiece(const memarea& image, uint32_t start, uint32_t end, bool toEnd,
                      const std::function<void(uint32_t addr, const uint8_t* bytes, size_t len)>& fn)
{
    if (start > end) {
        return;
    }
    // limit is one past end in 64 bits, so end 0xFFFFFFFF gives 2^32 without wrapping.
    const uint64_t limit = uint64_t{end} + 1;
    uint64_t next = start;  // first address not yet handed out
    // hand emits [next, to) in pieces of at most kSpanPiece and moves next forward. A to at or
    // below next emits nothing. bytes == nullptr marks a gap and stays nullptr for every piece.
    auto hand = [&](const uint8_t* bytes, uint64_t to) {
        while (next < to) {
            const size_t len = static_cast<size_t>(std::min<uint64_t>(kSpanPiece, to - next));
            fn(static_cast<uint32_t>(next), bytes, len);
            next += len;
            if (bytes) {
                bytes += len;
            }
        }
    };
    // Example: start 0x100, end 0x2FF and one range [0x180, 0x200) give a 0x80-byte gap at 0x100,
    // then 0x80 data bytes at 0x180; with toEnd, a 0x100-byte gap at 0x200 follows. A range
    // starting before start is entered at start, and one ending past end is cut at limit.
    for (auto it = image.firstEndingAfter(start); it != image.ranges.end() && it->start < limit; ++it) {
        const MemRange& r = *it;
        const uint64_t from = std::max<uint64_t>(r.start, start);
        hand(nullptr, from);
        hand(r.hasStorage() ? r.data() + (from - r.start) : nullptr, std::min(r.end(), limit));
    }
    if (toEnd) {
        hand(nullptr, limit);
    }
}
