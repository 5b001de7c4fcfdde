// Byte lanes of bus accesses narrower than the 32-bit registers they reach.
#pragma once

#include "devices/BusDevice.h"

#include <cstdint>

namespace ventrix::sim::devices {

inline uint32_t laneMask(unsigned bytes)
{
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

// Bit position, in its word, of the lowest byte of an access of `bytes` at `offset`.
inline unsigned laneShift(uint32_t offset, unsigned bytes, Endian endian)
{
    const unsigned lane = offset % 4;
    return 8 * (endian == Endian::Little ? lane : 4 - lane - bytes);
}

// A device of 32-bit registers: a narrower read takes its lanes of the word;
// a narrower write writes the word with the other lanes 0.
class WordRegisterDevice : public BusDevice {
public:
    uint32_t read(uint32_t offset, unsigned bytes) final
    {
        return (readWord(offset & ~3u) >> laneShift(offset, bytes, endian_)) & laneMask(bytes);
    }
    void write(uint32_t offset, unsigned bytes, uint32_t value) final
    {
        writeWord(offset & ~3u, (value & laneMask(bytes)) << laneShift(offset, bytes, endian_));
    }

protected:
    explicit WordRegisterDevice(Endian endian) : endian_(endian) {}
    virtual uint32_t readWord(uint32_t offset) = 0;
    virtual void writeWord(uint32_t offset, uint32_t value) = 0;

private:
    Endian endian_;
};

}  // namespace ventrix::sim::devices
