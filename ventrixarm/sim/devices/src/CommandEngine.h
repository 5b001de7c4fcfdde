// The command state machine of a chip, on top of its array and clock.
#pragma once

#include "FlashArray.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ventrix::sim::devices {

// CFI query bytes by query address (0x10 holds the "Q" of "QRY").
using CfiTable = std::array<uint8_t, 256>;
CfiTable buildCfiTable(const CfiFlashConfig& config);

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
