// A NAND flash controller with one small-page NAND chip behind it, as one bus
// device: a 64 KB data window, then a 4 KB register block.
//
// The controller moves data through a page buffer (528 bytes: page data, then
// spare). Every access anywhere in the data window is the buffer's data port:
// writes store and reads fetch bytes at the buffer position, which moves on by
// each byte (multi-byte accesses in address order).
//
// Registers (offsets in the register block, 32 bits):
//   0x00 command   each write is a command cycle with the low byte
//   0x04 address   each write is an address cycle with the low byte
//   0x08 load      sets the buffer position where the data port's writes begin
//   0x10 write-out sends the bytes written since to the chip as data cycles,
//                  then, when bit 8 is set, the low byte as a command cycle
//                  (0x110: load the page and confirm the program)
//   0x14 read-in   once the chip is ready, fills the buffer from its start with
//                  bits 9..0 data cycles (0: a whole page with spare, 528) and
//                  points the data port at the buffer's start
//   0x48 status    bit 0 ready (chip ready and read-in done), bit 3 the chip
//                  reports its last program or erase failed; read only
// The other registers (the timing and configuration words the board
// initialisation writes) keep what is written. The RESET line resets the
// controller; the chip, which has no reset pin, goes on with what it does.
#pragma once

#include "devices/BusDevice.h"
#include "devices/NandChip.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace ventrix::sim::devices {

class NandController : public BusDevice {
public:
    static constexpr uint32_t kDataWindowBytes = 0x10000;
    static constexpr uint32_t kRegisterBytes = 0x1000;
    enum Register : uint32_t {
        kCommand = 0x00,
        kAddress = 0x04,
        kLoad = 0x08,
        kWriteOut = 0x10,
        kReadIn = 0x14,
        kStatus = 0x48,
    };
    static constexpr uint32_t kReady = 1u << 0, kFailed = 1u << 3;  // status bits
    static constexpr uint32_t kWriteOutCommand = 1u << 8;

    // `store` holds NandGeometry::kStoreBytes and outlives the controller.
    NandController(const NandConfig& chip, Endian endian, std::span<uint8_t> store)
        : endian_(endian), chip_(chip, store)
    {
    }

    uint32_t size() const override { return kDataWindowBytes + kRegisterBytes; }
    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, unsigned bytes, uint32_t value) override;
    void advance(uint64_t ns) override;
    void reset() override;
    // Faults of the chip; a trailing 0 takes a fault back:
    //   "erasefault <block> [0|1]"   the block will not erase (status fail bit)
    //   "programfault <page> [0|1]"  the page will not program (status fail bit)
    //   "badblock <block>"           the block carries the bad block marker and
    //                                refuses program and erase, as a block that
    //                                failed in the factory
    int execCommand(const std::string& command, const std::string& args, std::string& reply) override;

private:
    uint32_t readRegister(uint32_t offset) const;
    void writeRegister(uint32_t offset, uint32_t value);
    // Moves chip data into the buffer while a read-in is due and the chip is ready.
    void pump();

    Endian endian_;
    NandChip chip_;
    std::array<uint32_t, kRegisterBytes / 4> registers_{};
    std::array<uint8_t, NandGeometry::kPageRegisterBytes> buffer_{};
    uint32_t position_ = 0, loadStart_ = 0;
    uint32_t fill_ = 0, readInLeft_ = 0;
};

}  // namespace ventrix::sim::devices
