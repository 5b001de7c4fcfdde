/*
 * Simulates a JTAG scan chain. shift() clocks the TAP state machine one TMS/TDI bit at a time, and
 * entering a capture, shift or update state loads, moves or latches every device's instruction or
 * data register at once. Per-device state (current instruction, shift registers, latched values)
 * lives in state_, parallel to devices_, so setDevices must run before shifting.
 */
#include "JtagChain.h"

namespace ventrix::sim {

void JtagChain::setDevices(std::vector<JtagDeviceSpec> devices)
{
    devices_ = std::move(devices);
    // Sizing state_ to match devices_ keeps every device index valid in both vectors.
    state_.assign(devices_.size(), Dev{});
    reset();
}

int JtagChain::totalIrLength() const
{
    int n = 0;
    for (const auto& d : devices_)
        n += d.irLen;
    return n;
}

int JtagChain::corePosition() const
{
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].core)
            return static_cast<int>(i);
    return -1;
}

void JtagChain::reset()
{
    tap_ = Reset;
    for (size_t i = 0; i < devices_.size(); ++i) {
        // Besides the instruction, each register's latched value returns to its capture value.
        state_[i].ir = devices_[i].idcodeInstruction;  // IDCODE after reset
        for (const auto& r : devices_[i].registers)
            state_[i].values[r.instruction] = r.capture;
    }
}

int JtagChain::drLength(size_t i) const
{
    uint64_t ir = state_[i].ir;
    // An all-ones instruction selects bypass; for irLen 4 that is 0xF.
    uint64_t bypass = (1ull << devices_[i].irLen) - 1;
    if (ir == bypass)
        return 1;
    if (ir == devices_[i].idcodeInstruction)
        return 32;
    for (const auto& r : devices_[i].registers)
        if (r.instruction == ir)
            return r.length;
    return 1;  // unknown instructions select a bypass-like register
}

void JtagChain::capture(bool ir)
{
    for (size_t i = 0; i < devices_.size(); ++i) {
        Dev& d = state_[i];
        if (ir) {
            // The low bit is set, so a 1 leaves first on TDO.
            d.irShift = 1;  // IR capture pattern ...01
            continue;
        }
        d.drLen = drLength(i);
        // IDCODE captures the device id, an instruction with a latched value captures that value,
        // and anything else captures zero.
        if (d.ir == devices_[i].idcodeInstruction)
            d.drShift = devices_[i].id;
        else if (d.values.count(static_cast<uint32_t>(d.ir)))
            d.drShift = d.values[static_cast<uint32_t>(d.ir)];
        else
            d.drShift = 0;
    }
}

bool JtagChain::shiftBit(bool ir, bool tdi)
{
    bool in = tdi;
    // The bit from TDI enters the last device; device 0 drives TDO.
    for (size_t k = devices_.size(); k-- > 0;) {
        Dev& d = state_[k];
        uint64_t& reg = ir ? d.irShift : d.drShift;
        int len = ir ? devices_[k].irLen : d.drLen;
        // The low bit leaves while the incoming bit enters at bit len-1, so a one-bit register
        // passes TDI through with one clock of delay.
        bool out = reg & 1;
        reg = (reg >> 1) | (static_cast<uint64_t>(in) << (len - 1));
        in = out;
    }
    return in;
}

void JtagChain::update(bool ir)
{
    for (size_t i = 0; i < devices_.size(); ++i) {
        Dev& d = state_[i];
        if (ir) {
            // Only the low irLen bits become the new instruction.
            d.ir = d.irShift & ((1ull << devices_[i].irLen) - 1);
        } else {
            // Only a register matching the current instruction latches, masked to its length;
            // IDCODE and bypass keep nothing.
            for (const auto& r : devices_[i].registers)
                if (r.instruction == d.ir)
                    d.values[r.instruction] = d.drShift & ((r.length >= 64) ? ~0ull : ((1ull << r.length) - 1));
        }
    }
}

std::vector<uint8_t> JtagChain::shift(const std::vector<uint8_t>& tms, const std::vector<uint8_t>& tdi, int n)
{
    // TDO is packed LSB-first like tms and tdi; bits past the end of either input read as 0.
    std::vector<uint8_t> tdo(static_cast<size_t>((n + 7) / 8), 0);
    auto bit = [](const std::vector<uint8_t>& v, int i) {
        size_t byte = static_cast<size_t>(i / 8);
        return byte < v.size() && ((v[byte] >> (i % 8)) & 1);
    };
    for (int i = 0; i < n; ++i) {
        bool m = bit(tms, i), t = bit(tdi, i);
        bool out = false;
        // The bit shifts before the transition, so the clock that leaves Shift-DR or Shift-IR
        // still moves a bit.
        if (tap_ == ShiftDR || tap_ == ShiftIR)
            out = shiftBit(tap_ == ShiftIR, t);
        if (out)
            tdo[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
        // Rows follow the State values and columns are TMS 0 and 1; from Reset, TMS 0 goes to
        // Idle.
        static const State kNext[16][2] = {
            {Idle, Reset},       {Idle, SelectDR},    {CaptureDR, SelectIR}, {ShiftDR, Exit1DR},
            {ShiftDR, Exit1DR},  {PauseDR, UpdateDR}, {PauseDR, Exit2DR},    {ShiftDR, UpdateDR},
            {Idle, SelectDR},    {CaptureIR, Reset},  {ShiftIR, Exit1IR},    {ShiftIR, Exit1IR},
            {PauseIR, UpdateIR}, {PauseIR, Exit2IR},  {ShiftIR, UpdateIR},   {Idle, SelectDR}};
        tap_ = kNext[tap_][m ? 1 : 0];
        // Capture and update act on entering their state.
        if (tap_ == CaptureDR)
            capture(false);
        if (tap_ == CaptureIR)
            capture(true);
        if (tap_ == UpdateDR)
            update(false);
        if (tap_ == UpdateIR)
            update(true);
        if (tap_ == Reset) {
            for (size_t k = 0; k < devices_.size(); ++k)
                state_[k].ir = devices_[k].idcodeInstruction;
        }
    }
    return tdo;
}

}  // namespace ventrix::sim
