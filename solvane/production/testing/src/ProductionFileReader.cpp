/*
 * Checks a production file byte by byte against its layout, without using the writer's code.
 * readHeader checks the 256-byte header shared by both kinds: a zero-padded 248-byte text matching
 * the expected pattern, then a size field and a CRC. checkCrc runs that CRC over the text and over
 * everything from offset 256 up to a given end, skipping the two header fields. readConfig then
 * walks a chain of length-and-tag records up to a zero end record. readData reads a directory of
 * 16-byte entries, each pointing at its own 2048-byte slot after H, and checks a CRC that runs on
 * across the pieces.
 */
#include "production/testing/ProductionFileReader.h"

#include <regex>

namespace prodfile {

namespace {

// Reads four bytes as a little-endian value; the caller must make sure at + 4 does not exceed the
// span's size.
uint32_t le32(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16
           | uint32_t{bytes[at + 3]} << 24;
}

std::optional<Header> readHeader(std::span<const uint8_t> file, const char* kind, std::string& error)
{
    // Checked before any field is read, so the fixed offsets below stay inside the file.
    if (file.size() < 256) {
        error = "shorter than the 256-byte header";
        return std::nullopt;
    }
    Header header;
    size_t n = 0;
    // The text ends at the first zero byte, or at 248 if the field is full.
    while (n < 248 && file[n] != 0)
        ++n;
    header.text.assign(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
    // Every byte between the end of the text and offset 248 must be zero, so nothing can hide
    // behind the terminator.
    for (size_t i = n; i < 248; ++i) {
        if (file[i] != 0) {
            error = "header text not zero-padded at " + std::to_string(i);
            return std::nullopt;
        }
    }
    // Only the kind word varies; date and time are checked for shape, not value, and the version
    // text must match exactly.
    const std::regex expected(
        std::string("Dravik ARM ") + kind
        + " File V1\\.0 - Generated [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} with Solvane ARM "
          "V4\\.08l");
    if (!std::regex_match(header.text, expected)) {
        error = "header text: " + header.text;
        return std::nullopt;
    }
    header.sizeField = le32(file, 248);
    header.crc = le32(file, 252);
    return header;
}

bool checkCrc(std::span<const uint8_t> file, const Header& header, size_t checkedEnd, std::string& error)
{
    // The CRC starts at 0, covers bytes 0 to 247, then continues from offset 256 to checkedEnd, so
    // the size and CRC fields at 248 to 255 are skipped. For a config file checkedEnd is the file
    // size; for a data file it is H, so slot contents are covered only by the running CRCs.
    const uint32_t crc = crc32(file.subspan(256, checkedEnd - 256), crc32(file.first(248), 0));
    if (crc != header.crc) {
        error = "CRC field " + std::to_string(header.crc) + ", computed " + std::to_string(crc);
        return false;
    }
    return true;
}

}  // namespace

// Passing an earlier result as crc continues it, so crc32(b, crc32(a, 0)) equals the CRC of a
// followed by b; checkCrc and the running piece CRC both rely on this.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc)
{
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

uint32_t Record::value() const
{
    // A one-byte record is its byte; any other record is read as its first word and needs at least
    // four bytes.
    if (data.size() == 1)
        return data[0];
    return word(0);
}

uint32_t Record::word(size_t i) const
{
    // Word i starts at byte 4 * i; for a 12-byte init step, words 0 to 2 are valid.
    return le32(data, 4 * i);
}

std::vector<const Record*> ConfigFile::all(uint32_t tag) const
{
    std::vector<const Record*> found;
    for (const Record& record : records)
        if (record.tag == tag)
            found.push_back(&record);
    return found;
}

const Record* ConfigFile::find(uint32_t tag) const
{
    const std::vector<const Record*> found = all(tag);
    // Null both when the tag is absent and when it occurs more than once, so repeated tags need
    // all().
    return found.size() == 1 ? found.front() : nullptr;
}

std::optional<ConfigFile> readConfig(std::span<const uint8_t> file, std::string& error)
{
    ConfigFile config;
    const std::optional<Header> header = readHeader(file, "Config", error);
    if (!header)
        return std::nullopt;
    config.header = *header;
    // The size field must equal the whole file length, end record included.
    if (header->sizeField != file.size()) {
        error = "size field " + std::to_string(header->sizeField) + ", file " + std::to_string(file.size());
        return std::nullopt;
    }
    if (!checkCrc(file, *header, file.size(), error))
        return std::nullopt;
    // Records start right after the header; each has an 8-byte head of length then tag, followed
    // by length data bytes.
    for (size_t at = 256;;) {
        if (at + 8 > file.size()) {
            error = "record chain runs past the end at " + std::to_string(at);
            return std::nullopt;
        }
        Record record;
        const uint32_t length = le32(file, at);
        record.tag = le32(file, at + 4);
        // Checked before the data is copied, so a length that is too large stops the walk instead
        // of reading past the end.
        if (at + 8 + length > file.size()) {
            error = "record " + std::to_string(record.tag) + " runs past the end";
            return std::nullopt;
        }
        // A record with length 0 and tag 0 ends the chain; it must be the file's last 8 bytes and
        // is not kept in records.
        if (length == 0 && record.tag == 0) {
            if (at + 8 != file.size()) {
                error = "bytes after the end record";
                return std::nullopt;
            }
            return config;
        }
        record.data.assign(file.begin() + static_cast<ptrdiff_t>(at + 8),
                           file.begin() + static_cast<ptrdiff_t>(at + 8 + length));
        config.records.push_back(std::move(record));
        at += 8 + length;
    }
}

std::optional<DataFile> readData(std::span<const uint8_t> file, std::string& error)
{
    DataFile data;
    const std::optional<Header> header = readHeader(file, "Data", error);
    if (!header)
        return std::nullopt;
    data.header = *header;
    // H covers header and directory together: a multiple of 2048, large enough for the header plus
    // one empty 16-byte entry (272), and no larger than the file.
    const uint32_t h = header->sizeField;
    if (h % 2048 != 0 || h < 256 + 16 || h > file.size()) {
        error = "header and directory size " + std::to_string(h);
        return std::nullopt;
    }
    if (!checkCrc(file, *header, h, error))
        return std::nullopt;
    // Entries up to the first empty one; zero bytes from there up to H.
    size_t at = 256;
    uint32_t running = 0;
    // The directory ends at the first entry whose length is 0, or when no full 16-byte entry
    // remains before H.
    for (; at + 16 <= h && le32(file, at + 4) != 0; at += 16) {
        Piece piece;
        piece.start = le32(file, at);
        piece.length = le32(file, at + 4);
        piece.slotOffset = le32(file, at + 8);
        piece.runningCrc = le32(file, at + 12);
        // Slots follow H in entry order, one per piece: with H = 2048, piece 0 must be at 2048 and
        // piece 1 at 4096.
        const uint32_t slot = h + 2048 * static_cast<uint32_t>(data.pieces.size());
        if (piece.slotOffset != slot || piece.length > 2048 || slot + 2048 > file.size()) {
            error =
                "directory entry " + std::to_string(data.pieces.size()) + " slot " + std::to_string(piece.slotOffset);
            return std::nullopt;
        }
        // Only the first length bytes of the slot are taken; the rest of the slot is not examined.
        piece.bytes.assign(file.begin() + slot, file.begin() + slot + piece.length);
        // The running CRC starts at 0 and carries on from piece to piece, so entry k holds the CRC
        // of pieces 0 to k together.
        running = crc32(piece.bytes, running);
        if (running != piece.runningCrc) {
            error = "running CRC of entry " + std::to_string(data.pieces.size());
            return std::nullopt;
        }
        data.pieces.push_back(std::move(piece));
    }
    // Reaching this point with no 16 bytes left means the directory filled all of H and has no
    // empty entry.
    if (at + 16 > h) {
        error = "no room for the empty entry after the directory";
        return std::nullopt;
    }
    // The check starts at the empty entry itself, so that entry and all padding up to H must be
    // zero.
    for (size_t i = at; i < h; ++i) {
        if (file[i] != 0) {
            error = "non-zero byte after the directory at " + std::to_string(i);
            return std::nullopt;
        }
    }
    // The file must end right after the last slot: H plus 2048 bytes for each piece.
    if (file.size() != h + 2048 * data.pieces.size()) {
        error = "file size " + std::to_string(file.size()) + " for " + std::to_string(data.pieces.size()) + " slots";
        return std::nullopt;
    }
    return data;
}

}  // namespace prodfile
