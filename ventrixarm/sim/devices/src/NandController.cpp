/*
 * Maps a NAND chip onto the bus. Offsets below kDataWindowBytes reach a byte buffer through a
 * moving position, and offsets above it reach word registers. Command and Address writes pass
 * bytes to the chip, and Load sets the buffer position. WriteOut streams the bytes written since
 * Load into the chip and can also issue a command. ReadIn pumps bytes from the chip into the
 * buffer whenever the chip is not busy, both at once and on each advance. execCommand handles time
 * scaling and fault injection.
 */
#include "devices/NandController.h"

#include "devices/TimeScale.h"

#include <algorithm>
#include <sstream>

namespace ventrix::sim::devices {
namespace {

using G = NandGeometry;

// Byte `i` (in address order) of an access of `bytes` bytes.
unsigned laneShift(Endian endian, unsigned bytes, unsigned i)
{
    // For a 2-byte big-endian access, byte 0 gets shift 8 and byte 1 gets shift 0.
    return 8 * (endian == Endian::Little ? i : bytes - 1 - i);
}

}  // namespace

uint32_t NandController::read(uint32_t offset, unsigned bytes)
{
    if (offset >= kDataWindowBytes) {
        const uint32_t reg = offset - kDataWindowBytes;
        // Registers are read as whole aligned words and narrowed afterwards.
        const uint32_t word = readRegister(reg & ~3u);
        if (bytes >= 4)
            return word;
        const unsigned lane = reg & 3u;  // a narrower read returns the lanes it addresses
        // For a 1-byte read at register byte 2, little-endian gives shift 16 and big-endian gives
        // (4 - 2 - 1) × 8 = 8.
        return word >> 8 * (endian_ == Endian::Little ? lane : 4 - lane - bytes) & ((1u << 8 * bytes) - 1);
    }
    uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        // Past the end of the buffer, reads return 0xFF and the position no longer moves.
        const uint8_t byte = position_ < buffer_.size() ? buffer_[position_++] : 0xFF;
        value |= uint32_t{byte} << laneShift(endian_, bytes, i);
    }
    return value;
}

void NandController::write(uint32_t offset, unsigned bytes, uint32_t value)
{
    if (offset >= kDataWindowBytes) {
        writeRegister((offset - kDataWindowBytes) & ~3u, value);
        return;
    }
    for (unsigned i = 0; i < bytes; ++i) {
        if (position_ < buffer_.size())
            buffer_[position_] = static_cast<uint8_t>(value >> laneShift(endian_, bytes, i));
        // The position stops at the buffer size, so further writes are dropped.
        position_ = std::min<uint32_t>(position_ + 1, buffer_.size());
    }
}

uint32_t NandController::readRegister(uint32_t offset) const
{
    if (offset != kStatus)
        return registers_[offset / 4];
    // Ready is reported only when the chip is idle and no ReadIn bytes are still outstanding.
    return (chip_.busy() || readInLeft_ ? 0 : kReady) | (chip_.failed() ? kFailed : 0);
}

void NandController::writeRegister(uint32_t offset, uint32_t value)
{
    // Status writes are neither stored nor acted on.
    if (offset == kStatus)
        return;
    registers_[offset / 4] = value;
    switch (offset) {
    case kCommand: chip_.command(static_cast<uint8_t>(value)); break;
    case kAddress: chip_.address(static_cast<uint8_t>(value)); break;
    // The value is clamped to the buffer size, and loadStart_ marks where the next WriteOut
    // begins.
    case kLoad: position_ = loadStart_ = std::min<uint32_t>(value, buffer_.size()); break;
    case kWriteOut:
        for (uint32_t i = loadStart_; i < position_; ++i)
            chip_.writeData(buffer_[i]);
        loadStart_ = position_;
        // The command goes out after the data, so a confirm such as 0x10 follows the loaded bytes.
        if (value & kWriteOutCommand)
            chip_.command(static_cast<uint8_t>(value));
        break;
    case kReadIn: {
        const uint32_t count = value & 0x3FF;
        // A count of 0, or one larger than the buffer, means the whole buffer; the mask allows at
        // most 1023.
        readInLeft_ = count == 0 || count > buffer_.size() ? static_cast<uint32_t>(buffer_.size()) : count;
        // The read position goes back to 0 as well, so software reads the new bytes from the
        // start.
        position_ = fill_ = 0;
        pump();
        break;
    }
    default: break;
    }
}

void NandController::pump()
{
    // Pumping pauses while the chip is busy, for example during a page load, and advance() resumes
    // it.
    while (readInLeft_ > 0 && !chip_.busy()) {
        buffer_[fill_++] = chip_.readData();
        --readInLeft_;
    }
}

void NandController::advance(uint64_t ns)
{
    chip_.advance(ns);
    // Pumping after the chip's advance lets bytes from a page read that has just finished arrive
    // in the same step.
    pump();
}

void NandController::reset()
{
    // The chip itself is not reset here.
    registers_.fill(0);
    position_ = loadStart_ = fill_ = readInLeft_ = 0;
}

int NandController::execCommand(const std::string& command, const std::string& args, std::string& reply)
{
    if (command == "timescale") {
        double factor = 1;
        if (!parseTimeScaleCommand(args, factor, reply))
            return -1;
        chip_.setTimeScale(factor);
        return 0;
    }
    std::istringstream in(args);
    // With basefield unset, the prefix chooses the base, so a leading 0 reads as octal.
    in.unsetf(std::ios::basefield);  // decimal or 0x hex
    uint32_t unit = 0, on = 1;
    const bool perPage = command == "programfault";
    if (!perPage && command != "erasefault" && command != "badblock")
        return kUnknownCommand;
    const uint32_t units = perPage ? G::kPages : G::kBlocks;
    // The unit must be below the page count for programfault and below the block count otherwise.
    if (!(in >> unit) || unit >= units) {
        reply = std::string(perPage ? "Page" : "Block") + " number expected (0 to " + std::to_string(units - 1) + ")";
        return -1;
    }
    in >> on;
    NandArray& array = chip_.array();
    if (perPage)
        array.setProgramFault(unit, on != 0);
    else if (command == "erasefault")
        array.setEraseFault(unit, on != 0);
    else
        array.markBadBlock(unit);
    reply.clear();
    return 0;
}

}  // namespace ventrix::sim::devices
