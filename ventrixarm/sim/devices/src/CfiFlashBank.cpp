/*
 * Presents one or two flash chips side by side as a single bus device of up to 32 bits, with chip
 * 0 in the low bits of each bus word. The bank owns the chips, and each works on its own slice of
 * one shared store laid out chip after chip. read and write split a byte access into whole bus
 * words, map bytes to lanes in the board's byte order and hand each chip its unit. arrayImage
 * keeps a flat byte image of the bus as the core sees it; it is valid only while every chip reads
 * its array and is updated from the word ranges the chips report as changed. Timing, reset, time
 * scale and fault commands are passed on to the chips.
 */
#include "devices/CfiFlashBank.h"

#include "devices/TimeScale.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace ventrix::sim::devices {

size_t CfiFlashBank::storageSize(const CfiFlashConfig& chip, unsigned chips)
{
    // Widening to size_t before multiplying keeps the product of a 32-bit chip size and the chip
    // count from wrapping in 32 bits.
    return size_t{chip.size()} * chips;
}

std::unique_ptr<CfiFlashBank> CfiFlashBank::create(const CfiFlashConfig& chip, unsigned chips, Endian endian,
                                                   std::span<uint8_t> store, std::string& error)
{
    error = checkConfig(chip);
    if (!error.empty())
        return nullptr;
    // The bus width is the chips' widths added: one x8 chip gives 8 bits, and two x16 chips give
    // the 32-bit maximum.
    if (chips < 1 || chips > 2 || chips * chip.width > 32) {
        error = "a flash bank holds one or two chips on a bus of up to 32 bits";
        return nullptr;
    }
    if (store.size() != storageSize(chip, chips)) {
        error = "flash store does not match the flash size";
        return nullptr;
    }
    auto bank = std::make_unique<CfiFlashBank>(Key{}, endian, chip.unitBytes());
    for (unsigned i = 0; i < chips; ++i) {
        // Chip i gets the i-th slice of the store; with 2 MB chips the second one starts at byte
        // 0x200000. If a chip fails, its error is passed back and no bank is returned.
        auto c = CfiFlashChip::create(chip, store.subspan(size_t{i} * chip.size(), chip.size()), error);
        if (!c)
            return nullptr;
        bank->chips_.push_back(std::move(c));
    }
    bank->size_ = chip.size() * chips;
    bank->store_ = store;
    return bank;
}

unsigned CfiFlashBank::laneShift(unsigned lane) const
{
    // Maps a byte lane to its bit position in the bus word. Little endian puts lane 0 at bits 0-7,
    // and big endian puts it at the top, so on a 4-byte bus big-endian lane 0 is at bit 24.
    return 8 * (endian_ == Endian::Little ? lane : busBytes() - 1 - lane);
}

uint32_t CfiFlashBank::read(uint32_t offset, unsigned bytes)
{
    // Sizes outside 1 to 4 bytes read as 0 without touching the chips.
    if (bytes < 1 || bytes > 4)
        return 0;
    const unsigned width = busBytes(), chipBits = 8 * unitBytes_;
    std::array<uint8_t, 4> data{};
    // Each bus word the access touches is read once from every chip. Example: one x16 chip and a
    // 4-byte read at offset 1 touch word 0 (byte 1), word 1 (bytes 2 and 3) and word 2 (byte 4).
    for (uint32_t a = offset; a < offset + bytes;) {
        const uint32_t word = a / width;
        uint32_t bus = 0;
        for (unsigned c = 0; c < chips_.size(); ++c)
            bus |= uint32_t{chips_[c]->read(word)} << (c * chipBits);
        for (; a < offset + bytes && a / width == word; ++a)
            data[a - offset] = static_cast<uint8_t>(bus >> laneShift(a % width));
    }
    uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
        value |= uint32_t{data[i]} << (8 * (endian_ == Endian::Little ? i : bytes - 1 - i));
    return value;
}

// For each bus word the access touches, builds the bus pattern and a mask of the lanes driven,
// then writes only the chips that have a driven lane. Sizes outside 1 to 4 bytes are ignored.
void CfiFlashBank::write(uint32_t offset, unsigned bytes, uint32_t value)
{
    if (bytes < 1 || bytes > 4)
        return;
    const unsigned width = busBytes(), chipBits = 8 * unitBytes_;
    const uint32_t chipMask = (1u << chipBits) - 1;
    for (uint32_t a = offset; a < offset + bytes;) {
        const uint32_t word = a / width;
        uint32_t bus = 0, strobed = 0;  // the bus bits this cycle drives
        for (; a < offset + bytes && a / width == word; ++a) {
            const unsigned i = a - offset;
            // Byte i in address order is taken out of the value by the board's byte order, which
            // is the inverse of read's packing.
            const uint32_t byte = (value >> (8 * (endian_ == Endian::Little ? i : bytes - 1 - i))) & 0xFF;
            const unsigned shift = laneShift(a % width);
            bus |= byte << shift;
            strobed |= 0xFFu << shift;
        }
        for (unsigned c = 0; c < chips_.size(); ++c) {
            const unsigned shift = c * chipBits;
            const uint32_t driven = (strobed >> shift) & chipMask;
            if (!driven)
                continue;  // its write enable stays inactive
            uint32_t half = (bus >> shift) & chipMask;
            if (driven != chipMask) {  // one byte of a x16 chip: the byte is on both lanes
                // A mask of 0xFF means the chip's low lane was driven; otherwise its high lane
                // was. Writing 0x5A to the high lane sends 0x5A5A to the chip.
                const uint32_t byte = driven == 0xFF ? half & 0xFF : half >> 8;
                half = byte | byte << 8;
            }
            chips_[c]->write(word, static_cast<uint16_t>(half));
        }
    }
}

// Rebuilds the image words from first up to end straight from the store, without going through the
// chips' command engines. An x16 unit is read with its first byte as the low half, and the chips
// are combined into the bus word the way read combines chip outputs.
void CfiFlashBank::layImage(uint32_t first, uint32_t end)
{
    const unsigned width = busBytes(), chipBits = 8 * unitBytes_;
    const size_t chipBytes = store_.size() / chips_.size();
    for (uint32_t word = first; word < end; ++word) {
        uint32_t bus = 0;
        for (unsigned c = 0; c < chips_.size(); ++c) {
            // Chip c's slice starts at c times the per-chip size, and bus word n is unit n inside
            // that slice.
            const uint8_t* unit = &store_[c * chipBytes + size_t{word} * unitBytes_];
            bus |= (unitBytes_ == 1 ? unit[0] : uint32_t{unit[0]} | uint32_t{unit[1]} << 8) << (c * chipBits);
        }
        for (unsigned lane = 0; lane < width; ++lane)
            image_[size_t{word} * width + lane] = static_cast<uint8_t>(bus >> laneShift(lane));
    }
}

// Returns null while any chip is not reading its array. The first call sizes the image and lays it
// whole; it still takes each chip's pending change range so that later calls do not lay those
// words again. Later calls lay only the ranges the chips report.
const uint8_t* CfiFlashBank::arrayImage()
{
    if (!std::all_of(chips_.begin(), chips_.end(), [](const auto& c) { return c->readsArray(); }))
        return nullptr;
    const bool first = image_.empty();  // laid whole when the core first fetches from the bank
    if (first)
        image_.resize(size_);
    for (auto& c : chips_) {
        const auto [from, end] = c->takeChanges();
        if (!first)
            layImage(from, end);
    }
    if (first)
        layImage(0, size_ / busBytes());
    return image_.data();
}

uint64_t CfiFlashBank::nsUntilChange() const
{
    // The bank's next change is the earliest of its chips' next changes; kNever is kept when no
    // chip reports a sooner one.
    uint64_t ns = kNever;
    for (const auto& c : chips_)
        ns = std::min(ns, c->nsUntilChange());
    return ns;
}

void CfiFlashBank::advance(uint64_t ns)
{
    for (auto& c : chips_)
        c->advance(ns);
}

void CfiFlashBank::reset()
{
    for (auto& c : chips_)
        c->reset();
}

void CfiFlashBank::setTimeScale(double factor)
{
    for (auto& c : chips_)
        c->setTimeScale(factor);
}

namespace {

// Reads the next number (decimal or 0x hex) of a command's arguments.
bool nextNumber(std::istringstream& in, uint32_t& out)
{
    std::string word;
    if (!(in >> word))
        return false;
    try {
        size_t used = 0;
        // Base 0 reads decimal, 0x hex and, as std::stoul does, a leading 0 as octal. Trailing
        // text and values above 32 bits are refused.
        const unsigned long v = std::stoul(word, &used, 0);
        if (used != word.size() || v > UINT32_MAX)
            return false;
        out = static_cast<uint32_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Returns 0 with an empty reply on success, -1 with a usage message when the arguments are bad,
// and kUnknownCommand for names it does not handle. Sector numbers are checked against chip 0
// because every chip in the bank is built from the same config.
int CfiFlashBank::execCommand(const std::string& command, const std::string& args, std::string& reply)
{
    std::istringstream in(args);
    uint32_t first = 0, on = 1;
    if (command == "erasefault" || command == "lock") {
        if (!nextNumber(in, first) || first >= chips_[0]->sectorCount()) {
            reply = "Sector number expected (0 to " + std::to_string(chips_[0]->sectorCount() - 1) + ")";
            return -1;
        }
        // A missing or bad flag leaves on at 1, so giving only the sector turns the fault or lock
        // on.
        nextNumber(in, on);
        for (auto& c : chips_)
            command == "lock" ? c->setPermanentLock(first, on != 0) : c->setEraseFault(first, on != 0);
    } else if (command == "stuckbits") {
        uint32_t mask = 0;
        if (!nextNumber(in, first) || !nextNumber(in, mask) || first >= size_ || mask > 0xFF) {
            reply = "Usage: StuckBits <region> <offset> <mask>";
            return -1;
        }
        // The byte lane of the bus offset belongs to one chip and one byte of its unit.
        const unsigned bit = laneShift(first % busBytes()), chipBits = 8 * unitBytes_;
        // Example: two x16 chips, little endian, offset 6. Lane 2 is at bit 16, which gives chip 1
        // and byte 0 of its unit; that is chip byte 6 / 4 * 2 + 0 = 2.
        const uint32_t unitByte = (bit % chipBits) / 8;
        chips_[bit / chipBits]->setStuckBits(first / busBytes() * unitBytes_ + unitByte, static_cast<uint8_t>(mask));
    } else if (command == "lowsupply") {
        nextNumber(in, on);
        for (auto& c : chips_)
            c->setSupplyLow(on != 0);
    } else if (command == "timescale") {
        double factor = 1;
        if (!parseTimeScaleCommand(args, factor, reply))
            return -1;
        setTimeScale(factor);
    } else {
        return kUnknownCommand;
    }
    reply.clear();
    return 0;
}

}  // namespace ventrix::sim::devices
