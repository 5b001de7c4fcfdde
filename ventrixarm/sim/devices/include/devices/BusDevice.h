// A device on a simulated target's memory bus. The board maps it at a base
// address and routes every access of the core and of the probe to it.
#pragma once

#include <cstdint>
#include <string>

namespace ventrix::sim::devices {

enum class Endian { Little, Big };

class BusDevice {
public:
    virtual ~BusDevice() = default;

    // Bytes of address space the device decodes from its base.
    virtual uint32_t size() const = 0;

    // A bus access of 1 to 4 bytes at `offset` from the base; the value is in
    // the target's view (as a load returns it / a store gives it).
    virtual uint32_t read(uint32_t offset, unsigned bytes) = 0;
    virtual void write(uint32_t offset, unsigned bytes, uint32_t value) = 0;

    // Moves the device's time on by `ns` nanoseconds of the board's virtual clock.
    virtual void advance(uint64_t ns) { (void)ns; }
    // The RESET line.
    virtual void reset() {}

    // Simulation commands aimed at this device (fault injection and the like),
    // as lower-case command word and argument text: 0 and a reply, -1 and an
    // error text, or kUnknownCommand when the device has no such command.
    static constexpr int kUnknownCommand = -2;
    virtual int execCommand(const std::string& command, const std::string& args, std::string& reply)
    {
        (void)command, (void)args, (void)reply;
        return kUnknownCommand;
    }
};

}  // namespace ventrix::sim::devices
