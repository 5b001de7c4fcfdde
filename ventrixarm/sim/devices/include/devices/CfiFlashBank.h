// One or two CFI flash chips wired side by side on a target's memory bus.
//
// The bus is `chips` x chip width wide (8, 16 or 32 bits); chip 0 drives the
// least significant data lines. Every bus word is one cycle for every chip at
// the same chip address (bus offset / bus bytes). The target's byte order
// decides which byte lanes an address selects.
//
// Accesses of another width behave as on a bus with byte-lane write enables
// whose master replicates narrow store data across the lanes (as ARM cores do):
//   - wider than the bus: split into consecutive bus cycles, lowest address first;
//   - narrower write: only the chips whose lanes are addressed see a write cycle,
//     with the written bytes repeated over the chip's lanes;
//   - narrower read: every chip performs a read cycle (status toggles advance in
//     all of them) and the addressed lanes are returned;
//   - unaligned accesses are served as the sequence of bus words they touch.
//
// Execute in place: while every chip is in read-array mode the bank offers
// its array as the bytes the bus returns, for the core to fetch from and read
// as memory: a copy laid out as the bus shows it and kept up to date from the
// chips' changes (never the store itself, which the core must not reach but
// through the state machine). In any other state the core's fetches get what
// a read returns: status, toggle bits, identifiers or query data.
#pragma once

#include "devices/BusDevice.h"
#include "devices/CfiFlashChip.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ventrix::sim::devices {

class CfiFlashBank : public BusDevice {
    struct Key {
        explicit Key() = default;
    };

public:
    // Bytes of store a bank needs: the chips' arrays one after another.
    static size_t storageSize(const CfiFlashConfig& chip, unsigned chips);
    // Returns nullptr and an error text when chip description, chip count (1 or 2,
    // bus width up to 32 bits) or store size is unusable.
    static std::unique_ptr<CfiFlashBank> create(const CfiFlashConfig& chip, unsigned chips, Endian endian,
                                                std::span<uint8_t> store, std::string& error);

    CfiFlashBank(Key, Endian endian, uint32_t unitBytes)
        : endian_(endian), unitBytes_(unitBytes) {}  // through create()

    uint32_t size() const override { return size_; }
    unsigned busBytes() const { return static_cast<unsigned>(chips_.size()) * unitBytes_; }

    // A bus access of 1 to 4 bytes at `offset` from the bank base; the value is
    // in the target's view (as a load returns it / a store gives it). Offsets
    // beyond the bank wrap, as the chips ignore the address lines above them.
    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, unsigned bytes, uint32_t value) override;

    void advance(uint64_t ns) override;
    void reset() override;
    bool executable() const override { return true; }
    const uint8_t* arrayImage() override;
    uint64_t nsUntilChange() const override;
    // Busy times of every chip: the datasheet's divided by `factor`.
    void setTimeScale(double factor);
    // Faults, in every chip of the bank; a trailing 0 takes a fault back:
    //   "erasefault <sector> [0|1]"  the sector will not erase
    //   "stuckbits <offset> <mask>"  bits of the byte at bus offset <offset> stay 1 (mask 0 frees them)
    //   "lock <sector> [0|1]"        the sector is protected for good
    //   "lowsupply [0|1]"            the supply is below the programming voltage
    // and the pace of the chips:
    //   "timescale <factor>"         busy times divided by the factor (1: the datasheet's)
    int execCommand(const std::string& command, const std::string& args, std::string& reply) override;
    CfiFlashChip& chip(unsigned index) { return *chips_[index]; }

private:
    // Bit position of byte lane `lane` (0 = lowest address) in the bus word.
    unsigned laneShift(unsigned lane) const;
    // Lays the bus words [first, end) of the array into image_.
    void layImage(uint32_t first, uint32_t end);

    Endian endian_;
    uint32_t unitBytes_;
    uint32_t size_ = 0;
    std::vector<std::unique_ptr<CfiFlashChip>> chips_;
    std::span<uint8_t> store_;
    std::vector<uint8_t> image_;  // the array as the bus shows it, from the first fetch on
};

}  // namespace ventrix::sim::devices
