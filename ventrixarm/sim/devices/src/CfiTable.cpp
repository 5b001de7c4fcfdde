#include "CommandEngine.h"

#include <algorithm>
#include <bit>

namespace ventrix::sim::devices {
namespace {

// Smallest n with 2^n >= value (CFI stores times and sizes as powers of two).
uint8_t log2Ceil(uint64_t value) { return value <= 1 ? 0 : static_cast<uint8_t>(std::bit_width(value - 1)); }

void put16(CfiTable& t, size_t at, uint16_t v) {
  t[at] = static_cast<uint8_t>(v);
  t[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Typical time as 2^n in `unit` ns, and the maximum as 2^m times the typical.
void putTime(CfiTable& t, size_t typicalAt, const OpTime& time, uint64_t unitNs) {
  uint64_t typ = (time.typicalNs + unitNs - 1) / unitNs;
  t[typicalAt] = time.typicalNs ? log2Ceil(typ) : 0;
  t[typicalAt + 4] = time.typicalNs ? log2Ceil((time.maxNs + time.typicalNs - 1) / time.typicalNs) : 0;
}

// Where the primary extended table goes: its usual place, or right after the
// region list when that runs longer.
size_t extendedTableAddress(const CfiFlashConfig& c) {
  return std::max<size_t>(isAmd(c.commandSet) ? 0x40 : 0x31, 0x2D + 4 * c.regions.size());
}

}  // namespace

CfiTable buildCfiTable(const CfiFlashConfig& c) {
  CfiTable t{};
  t[0x10] = 'Q', t[0x11] = 'R', t[0x12] = 'Y';
  put16(t, 0x13, static_cast<uint16_t>(c.commandSet));
  const size_t ext = extendedTableAddress(c);
  put16(t, 0x15, static_cast<uint16_t>(ext));
  t[0x1B] = 0x27;  // Vcc 2.7 .. 3.6 V
  t[0x1C] = 0x36;
  const bool buffered = c.writeBufferBytes > 0;
  putTime(t, 0x1F, c.timings.wordProgram, 1'000);
  if (buffered) putTime(t, 0x20, c.timings.bufferProgram, 1'000);
  putTime(t, 0x21, c.timings.sectorErase, 1'000'000);
  if (isAmd(c.commandSet)) putTime(t, 0x22, c.timings.chipErase, 1'000'000);
  t[0x27] = log2Ceil(c.size());
  put16(t, 0x28, c.width == 8 ? 0x0000 : 0x0001);  // x8 only / x16 only
  put16(t, 0x2A, buffered ? log2Ceil(c.writeBufferBytes) : 0);

  // AMD top-boot parts list their regions bottom-boot first and flag the boot
  // block in the extended table; readers reverse the list.
  std::vector<EraseRegion> regions = c.regions;
  if (isAmd(c.commandSet) && c.boot == BootBlock::Top) std::reverse(regions.begin(), regions.end());
  t[0x2C] = static_cast<uint8_t>(regions.size());
  for (size_t k = 0; k < regions.size(); ++k) {
    put16(t, 0x2D + 4 * k, static_cast<uint16_t>(regions[k].count - 1));
    put16(t, 0x2F + 4 * k, static_cast<uint16_t>(regions[k].size / 256));
  }

  t[ext] = 'P', t[ext + 1] = 'R', t[ext + 2] = 'I';
  if (isAmd(c.commandSet)) {
    t[ext + 3] = '1', t[ext + 4] = '3';
    t[ext + 0x07] = 0x01;  // sector protection per sector
    t[ext + 0x0F] = c.boot == BootBlock::Top ? 0x03 : c.boot == BootBlock::Bottom ? 0x02 : 0x00;
  } else {
    t[ext + 3] = '1', t[ext + 4] = '1';
    t[ext + 5] = 0x26;  // erase suspend, program suspend, individual block locking
    t[ext + 10] = 0x01;  // block status register: lock bit
    t[ext + 12] = 0x33;  // optimum Vcc 3.3 V
  }
  return t;
}

}  // namespace ventrix::sim::devices
