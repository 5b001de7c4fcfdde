// A block of 32-bit peripheral registers as board initialisations meet them:
// registers read back what was written unless the board file says otherwise.
//
// Board-file entry of kind "registers":
//   {"name": "pmc", "kind": "registers", "base": "0xFFFFFC00", "size": "0x1000",
//    "registers": [{"offset": "0x68", "reset": "0x1", "readOnly": true,
//                   "status": [{"bits": "0x2", "trigger": "0x28", "ns": 1000000}]}]}
//   "reset"     value after the RESET line (default 0)
//   "readOnly"  writes leave the register unchanged
//   "status"    bits driven by the hardware: a write to the register at offset
//               "trigger" clears them and they become set "ns" nanoseconds of
//               virtual time later (a PLL that locks, an oscillator that
//               settles). Writes to the register itself leave these bits alone.
#pragma once

#include "devices/BusDevice.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ventrix::sim::devices {

class RegisterBlock : public BusDevice {
public:
    struct StatusBits {
        uint32_t bits = 0;
        uint32_t trigger = 0;  // word index of the register whose write restarts them
        uint64_t ns = 0;
    };
    struct Register {
        uint32_t word = 0;  // offset / 4
        uint32_t reset = 0;
        bool readOnly = false;
        std::vector<StatusBits> status;
    };

    // Returns nullptr and an error text naming the key when the entry is unusable.
    static std::unique_ptr<RegisterBlock> create(const nlohmann::json& entry, Endian endian, std::string& error);

    RegisterBlock(uint32_t size, Endian endian, std::vector<Register> registers);

    uint32_t size() const override { return static_cast<uint32_t>(words_.size() * 4); }
    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, unsigned bytes, uint32_t value) override;
    void advance(uint64_t ns) override;
    void reset() override;

private:
    struct Pending {
        uint32_t word, bits;
        uint64_t due;
    };
    const Register* spec(uint32_t word) const;
    void writeWord(uint32_t word, uint32_t value, uint32_t mask);

    Endian endian_;
    std::vector<Register> registers_;
    std::vector<uint32_t> words_;
    std::vector<Pending> pending_;
    uint64_t now_ = 0;
};

}  // namespace ventrix::sim::devices
