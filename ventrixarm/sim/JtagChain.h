// TAP model of a board's JTAG chain: every device has an instruction register,
// IDCODE and BYPASS, and data registers the board file may add.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ventrix::sim {

struct JtagDataRegisterSpec {
    uint32_t instruction = 0;
    int length = 32;
    uint64_t capture = 0;  // value loaded in Capture-DR (also the reset value)
};

struct JtagDeviceSpec {
    std::string name;
    uint32_t id = 0;
    int irLen = 4;
    bool core = false;      // the device that is the board's CPU core
    int scanSelectLen = 0;  // ARM scan-chain-select length (4 ARM7, 5 ARM9)
    uint32_t idcodeInstruction = 0xE;
    std::vector<JtagDataRegisterSpec> registers;
};

class JtagChain {
public:
    void setDevices(std::vector<JtagDeviceSpec> devices);
    const std::vector<JtagDeviceSpec>& devices() const { return devices_; }
    int totalIrLength() const;
    int corePosition() const;  // index of the core device, -1 if none

    // Clocks n bits (LSB first) and returns the TDO bits.
    std::vector<uint8_t> shift(const std::vector<uint8_t>& tms, const std::vector<uint8_t>& tdi, int n);
    void reset();  // Test-Logic-Reset

private:
    enum State {
        Reset,
        Idle,
        SelectDR,
        CaptureDR,
        ShiftDR,
        Exit1DR,
        PauseDR,
        Exit2DR,
        UpdateDR,
        SelectIR,
        CaptureIR,
        ShiftIR,
        Exit1IR,
        PauseIR,
        Exit2IR,
        UpdateIR
    };
    struct Dev {
        uint64_t ir = 0;  // current instruction
        uint64_t irShift = 0;
        uint64_t drShift = 0;
        int drLen = 1;
        std::map<uint32_t, uint64_t> values;  // data register contents by instruction
    };
    int drLength(size_t i) const;
    void capture(bool ir);
    bool shiftBit(bool ir, bool tdi);
    void update(bool ir);

    std::vector<JtagDeviceSpec> devices_;
    std::vector<Dev> state_;
    State tap_ = Reset;
};

}  // namespace ventrix::sim
