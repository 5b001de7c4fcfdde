/*
 * Builds the TMS and TDI streams of one JTAG request, packed LSB first within each byte, and
 * afterwards routes the shifted-out TDO bits back to the callers that asked for them. addIr and
 * addDr walk the TAP from Run-Test/Idle through a shift state and back. Other chain devices are
 * padded with all-ones IR bits or one bypass bit each, and addDr records where the target's data
 * sits in the stream. complete unpacks the recorded positions into caller buffers and empties the
 * queue but keeps the TDO for capturedU32; clear drops everything and flags that the TAP needs a
 * reset.
 */
#include "JtagQueue.h"

#include <cstring>

namespace ventrix::client {

void JtagQueue::push(bool tms, bool tdi)
{
    // A byte is appended to both streams whenever the count reaches a multiple of 8, so bit k sits
    // at byte k/8, bit k%8; for example, count 8 opens byte 1 and uses its bit 0.
    if (count_ % 8 == 0) {
        tms_.push_back(0);
        tdi_.push_back(0);
    }
    uint8_t bit = static_cast<uint8_t>(1u << (count_ % 8));
    if (tms)
        tms_.back() |= bit;
    if (tdi)
        tdi_.back() |= bit;
    ++count_;
}

int JtagQueue::addRaw(uint32_t tms, uint32_t tdi, int n)
{
    int pos = count_;
    // Takes bits LSB first, and at most 32 of them; the returned position is the count before they
    // were added.
    for (int i = 0; i < n && i < 32; ++i)
        push((tms >> i) & 1, (tdi >> i) & 1);
    return pos;
}

// Idle -> Select-DR -> Select-IR -> Capture-IR -> Shift-IR, the chain's IR
// bits (others in BYPASS), Exit1-IR -> Update-IR -> Idle.
void JtagQueue::addIr(const ChainLayout& chain, const uint8_t* bits, int len)
{
    // TMS 1,1,0,0 walks Idle, Select-DR, Select-IR, Capture-IR and ends in Shift-IR.
    push(1, 0);
    push(1, 0);
    push(0, 0);
    push(0, 0);
    // The total IR length tells which bit must carry TMS=1 to leave Shift-IR; for irLens {4,5}
    // with target 1 and len 5, total is 9 and bit k=8 exits.
    int total = 0;
    for (size_t d = 0; d < chain.irLens.size(); ++d)
        total += static_cast<int>(d) == chain.target ? len : chain.irLens[d];
    int k = 0;
    for (size_t d = 0; d < chain.irLens.size(); ++d) {
        bool isTarget = static_cast<int>(d) == chain.target;
        int n = isTarget ? len : chain.irLens[d];
        for (int i = 0; i < n; ++i, ++k)
            push(k == total - 1, isTarget ? ((bits[i / 8] >> (i % 8)) & 1) : 1);
    }
    // TMS 1 moves from Exit1-IR to Update-IR, and TMS 0 returns to Idle.
    push(1, 0);
    push(0, 0);
}

// Idle -> Select-DR -> Capture-DR -> Shift-DR, one bypass bit per other
// device, Exit1-DR -> Update-DR -> Idle.
int JtagQueue::addDr(const ChainLayout& chain, const uint8_t* bits, int n, uint8_t* tdoOut)
{
    push(1, 0);
    push(0, 0);
    push(0, 0);
    int devices = static_cast<int>(chain.irLens.size());
    // Each bypassed device adds one bit; for 3 devices, target 1 and n=32 that gives 34 bits: k=0
    // for device 0, k=1..32 for data, and k=33 with TMS=1.
    int total = n + devices - 1;
    int k = 0, dataPos = 0;
    for (int d = 0; d < devices; ++d) {
        if (d == chain.target) {
            // This is the stream position of the target's first data bit; complete reads the TDO
            // bits from the same position.
            dataPos = count_;
            for (int i = 0; i < n; ++i, ++k)
                push(k == total - 1, (bits[i / 8] >> (i % 8)) & 1);
        } else {
            push(k == total - 1, 0);
            ++k;
        }
    }
    push(1, 0);
    push(0, 0);
    // A capture is recorded even without a buffer, so the returned position can later be read
    // through capturedU32.
    captures_.push_back({dataPos, n, tdoOut});
    return dataPos;
}

void JtagQueue::complete(const std::vector<uint8_t>& tdo)
{
    tdo_ = tdo;
    for (const auto& c : captures_) {
        if (!c.out)
            continue;
        // ceil(n/8) bytes are zeroed before bits are ORed in; for example, n=10 clears 2 bytes.
        std::memset(c.out, 0, static_cast<size_t>((c.n + 7) / 8));
        for (int i = 0; i < c.n; ++i)
            if (capturedU32(c.pos + i) & 1)
                c.out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    // Unlike clear, this keeps tdo_ and leaves needsReset unchanged.
    tms_.clear();
    tdi_.clear();
    captures_.clear();
    count_ = 0;
}

uint32_t JtagQueue::capturedU32(int bitPos) const
{
    uint32_t v = 0;
    for (int i = 0; i < 32; ++i) {
        int b = bitPos + i;
        size_t byte = static_cast<size_t>(b / 8);
        // Bits before position 0 or beyond the stored TDO read as 0, so a read near the end
        // returns the available bits zero-padded.
        if (b >= 0 && byte < tdo_.size() && ((tdo_[byte] >> (b % 8)) & 1))
            v |= 1u << i;
    }
    return v;
}

void JtagQueue::clear()
{
    tms_.clear();
    tdi_.clear();
    tdo_.clear();
    captures_.clear();
    count_ = 0;
    // The TAP state is unknown again, so the next sequence must begin with Test-Logic-Reset.
    needsReset = true;
}

}  // namespace ventrix::client
