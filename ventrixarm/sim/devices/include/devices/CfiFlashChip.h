// Behavioural model of one CFI NOR flash chip answering the AMD or the Intel
// command set: read array, identification, CFI query, program (single word and
// write buffer), erase, suspend and resume, sector locking and status polling,
// with busy times on a virtual clock and injectable faults.
#pragma once

#include "devices/CfiFlashConfig.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace ventrix::sim::devices {

class FlashArray;
class CommandEngine;

class CfiFlashChip {
    struct Key {
        explicit Key() = default;
    };

public:
    // `store` holds the array (config.size() bytes; x16 halfwords little-endian)
    // and outlives the chip. A fresh store should be filled with 0xFF (erased).
    // Returns nullptr and an error text when the description or store is unusable.
    static std::unique_ptr<CfiFlashChip> create(const CfiFlashConfig& config, std::span<uint8_t> store,
                                                std::string& error);
    CfiFlashChip(Key, const CfiFlashConfig& config, std::span<uint8_t> store);  // through create()
    ~CfiFlashChip();
    CfiFlashChip(const CfiFlashChip&) = delete;
    CfiFlashChip& operator=(const CfiFlashChip&) = delete;

    const CfiFlashConfig& config() const;

    // One bus cycle. `address` counts the chip's data units (bytes for x8,
    // halfwords for x16); the chip ignores address lines above its size.
    // Values use the chip's data width; commands are taken from the low byte.
    uint16_t read(uint32_t address);
    void write(uint32_t address, uint16_t value);

    // Virtual time passes; busy operations end when their time is up.
    void advance(uint64_t ns);
    uint64_t now() const { return now_; }
    bool busy() const;
    // Whether reads return array data without side effects (read-array mode),
    // and the nanoseconds until what reads return changes by itself (kNever: not by itself).
    bool readsArray() const;
    uint64_t nsUntilChange() const;
    // The array's units programmed or erased since the last call: first and end.
    std::pair<uint32_t, uint32_t> takeChanges();

    // The RESET line: aborts any operation and returns to read array.
    void reset();

    // Busy times are the datasheet's divided by `factor` (1: the datasheet's).
    void setTimeScale(double factor);

    // Sector geometry (sector indices in address order, offsets in bytes).
    uint32_t sectorCount() const;
    uint32_t sectorAt(uint32_t byteOffset) const;
    bool sectorLocked(uint32_t sector) const;

    // Faults: a sector that will not erase, bits that will not program (stay 1),
    // a sector locked for good, a supply below the programming voltage.
    void setEraseFault(uint32_t sector, bool fails);
    void setStuckBits(uint32_t byteOffset, uint8_t mask);
    void setPermanentLock(uint32_t sector, bool locked);
    void setSupplyLow(bool low);

private:
    uint64_t now_ = 0;
    std::unique_ptr<FlashArray> array_;
    std::unique_ptr<CommandEngine> engine_;
};

}  // namespace ventrix::sim::devices
