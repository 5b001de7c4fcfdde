// Raw JTAG bit queue: instruction and data scans built as TMS/TDI sequences
// from Run-Test/Idle back to Run-Test/Idle, shifted in one request.
#pragma once

#include <cstdint>
#include <vector>

namespace ventrix::client {

struct ChainLayout {
    std::vector<int> irLens;  // device 0 closest to TDO
    int target = 0;           // position of the addressed device
};

class JtagQueue {
public:
    // Returns the bit position of the first bit of the scan.
    int addRaw(uint32_t tms, uint32_t tdi, int n);
    void addIr(const ChainLayout& chain, const uint8_t* bits, int len);
    int addDr(const ChainLayout& chain, const uint8_t* bits, int n, uint8_t* tdoOut);
    bool empty() const { return count_ == 0; }
    int count() const { return count_; }
    const std::vector<uint8_t>& tms() const { return tms_; }
    const std::vector<uint8_t>& tdi() const { return tdi_; }
    // Stores the shifted-out bits and copies captured data to the callers' buffers.
    void complete(const std::vector<uint8_t>& tdo);
    uint32_t capturedU32(int bitPos) const;
    void clear();
    bool needsReset = true;  // TAP state unknown: start with Test-Logic-Reset

private:
    void push(bool tms, bool tdi);
    struct Capture {
        int pos;
        int n;
        uint8_t* out;
    };
    std::vector<uint8_t> tms_, tdi_, tdo_;
    std::vector<Capture> captures_;
    int count_ = 0;
};

}  // namespace ventrix::client
