// A device on a simulated target's memory bus. The board maps it at a base
// address and routes every access of the core and of the probe to it.
#pragma once

#include "devices/Interrupts.h"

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
    // Nanoseconds until the device changes an interrupt request by itself (a
    // timer that expires); kNever when it will not.
    static constexpr uint64_t kNever = ~0ull;
    virtual uint64_t nsUntilEvent() const { return kNever; }
    // The RESET line.
    virtual void reset() {}

    // Execute in place, for memory the core can fetch from (NOR flash):
    // whether it can; the bytes reads return while they come from the array
    // without side effects (read-array mode), in target address order, for
    // the core to map as memory (nullptr in any other state, also while busy);
    // the nanoseconds until what reads return changes by itself (a busy
    // operation ends, a time-out passes; kNever: not by itself).
    // Writes always go through write().
    virtual bool executable() const { return false; }
    virtual const uint8_t* arrayImage() { return nullptr; }
    virtual uint64_t nsUntilChange() const { return kNever; }

    // Simulation commands aimed at this device (fault injection and the like),
    // as lower-case command word and argument text: 0 and a reply, -1 and an
    // error text, or kUnknownCommand when the device has no such command.
    static constexpr int kUnknownCommand = -2;
    virtual int execCommand(const std::string& command, const std::string& args, std::string& reply)
    {
        (void)command, (void)args, (void)reply;
        return kUnknownCommand;
    }

    // Interrupts. A device with a request output is wired to an input; an
    // interrupt controller offers its inputs and drives the processor's (nIRQ
    // and nFIQ of an ARM core, the levels of a ColdFire core) and answers a
    // ColdFire core's acknowledge cycle with a vector (0: spurious, -1: none).
    // Devices without the part answer false, null or -1.
    virtual bool connectInterrupt(const InterruptLine& line)
    {
        (void)line;
        return false;
    }
    virtual InterruptInputs* interruptInputs() { return nullptr; }
    virtual bool connectProcessor(InterruptInputs& processor)
    {
        (void)processor;
        return false;
    }
    virtual int acknowledgeInterrupt(unsigned level)
    {
        (void)level;
        return -1;
    }
};

}  // namespace ventrix::sim::devices
