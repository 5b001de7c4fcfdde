// The command state machine of a chip, on top of its array and clock.
#pragma once

#include "FlashArray.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ventrix::sim::devices {

// CFI query bytes by query address (0x10 holds the "Q" of "QRY").
using CfiTable = std::array<uint8_t, 256>;
CfiTable buildCfiTable(const CfiFlashConfig& config);

// The data cycles of a write-buffer program: a count (units - 1), then that many
// loads, all in the sector named when the load began and in one buffer page.
class BufferLoad {
public:
  using Writes = std::vector<std::pair<uint32_t, uint16_t>>;

  explicit BufferLoad(const FlashArray& array)
      : array_(array), capacity_(array.config().writeBufferBytes / array.config().unitBytes()) {}

  bool available() const { return capacity_ > 0; }
  void begin(uint32_t sector) { sector_ = sector, left_ = 0, writes_.clear(); }
  bool inSector(uint32_t unit) const { return array_.sectorOf(unit) == sector_; }
  // Each returns false when the cycle breaks the rules.
  bool count(uint32_t unit, uint16_t value) {
    left_ = uint32_t{value} + 1;
    return inSector(unit) && left_ <= capacity_;
  }
  bool load(uint32_t unit, uint16_t value) {
    if (!inSector(unit) || (!writes_.empty() && writes_.front().first / capacity_ != unit / capacity_)) return false;
    writes_.emplace_back(unit, value);
    --left_;
    return true;
  }
  bool complete() const { return left_ == 0; }
  const Writes& writes() const { return writes_; }

private:
  const FlashArray& array_;
  uint32_t capacity_;  // in units
  uint32_t sector_ = 0, left_ = 0;
  Writes writes_;
};

class CommandEngine {
public:
  CommandEngine(FlashArray& array, const uint64_t& clock) : array_(array), clock_(clock) {}
  virtual ~CommandEngine() = default;

  virtual uint16_t read(uint32_t unit) = 0;
  virtual void write(uint32_t unit, uint16_t value) = 0;
  virtual bool busy() const = 0;
  virtual void reset() = 0;
  // Ends the running operation once its time is up.
  virtual void settle() = 0;

protected:
  uint64_t now() const { return clock_; }
  // The duration of an operation that succeeds or runs into the time limit.
  static uint64_t duration(const OpTime& t, bool fails) { return fails ? t.maxNs : t.typicalNs; }

  FlashArray& array_;
  const CfiTable cfi_ = buildCfiTable(array_.config());

private:
  const uint64_t& clock_;
};

std::unique_ptr<CommandEngine> makeAmdEngine(FlashArray& array, const uint64_t& clock);
std::unique_ptr<CommandEngine> makeIntelEngine(FlashArray& array, const uint64_t& clock);

}  // namespace ventrix::sim::devices
