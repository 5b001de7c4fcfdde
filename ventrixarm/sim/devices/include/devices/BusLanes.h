// Byte lanes of bus accesses narrower than the 32-bit registers they reach.
#pragma once

#include "devices/BusDevice.h"

#include <cstdint>

namespace ventrix::sim::devices {

inline uint32_t laneMask(unsigned bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

// Bit position, in its word, of the lowest byte of an access of `bytes` at `offset`.
inline unsigned laneShift(uint32_t offset, unsigned bytes, Endian endian) {
  const unsigned lane = offset % 4;
  return 8 * (endian == Endian::Little ? lane : 4 - lane - bytes);
}

// An access of 1 to 4 bytes to a device of 32-bit registers: reads take their
// lanes of the word; narrower writes write the word with the other lanes 0.
template <class ReadWord>
uint32_t readWordLanes(uint32_t offset, unsigned bytes, Endian endian, ReadWord&& readWord) {
  return (readWord(offset & ~3u) >> laneShift(offset, bytes, endian)) & laneMask(bytes);
}
template <class WriteWord>
void writeWordLanes(uint32_t offset, unsigned bytes, uint32_t value, Endian endian, WriteWord&& writeWord) {
  writeWord(offset & ~3u, (value & laneMask(bytes)) << laneShift(offset, bytes, endian));
}

}  // namespace ventrix::sim::devices
