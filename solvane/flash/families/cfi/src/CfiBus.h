// Bus cycles of a CFI NOR bank as the host drives them over the probe: one
// x8 chip, one x16 chip, or two x16 chips side by side on a 32-bit bus
// (chip 0 on the low half).
#pragma once

#include "flash/FlashTarget.h"

#include <cstdint>
#include <initializer_list>

class CfiBus {
public:
    enum class CommandSet { Amd, Intel };
    CfiBus(FlashTarget& t, CommandSet set);

    // Whether the target's configuration code is one of the served codes.
    static bool Serves(const FlashTarget& t, std::initializer_list<uint32_t> codes);

    uint32_t width() const { return width_; }  // bytes of one bus cycle
    bool twoChips() const { return width_ == 4; }
    bool bigEndian() const { return bigEndian_; }
    uint32_t unlock1() const;
    uint32_t unlock2() const;

    // The command byte on every chip's lane (AMD: every byte; Intel: the low
    // byte of every chip).
    uint32_t command(uint8_t c) const;
    // The command on one chip's lane, the other chip's lane neutral.
    uint32_t chipCommand(int chip, uint8_t c) const;

    void write(uint32_t address, uint32_t value) const;
    uint32_t read(uint32_t address) const;
    // Reads a chip's byte offset (doubled on a two-chip bus) and returns that
    // chip's part of the bus word.
    uint32_t readChip(int chip, uint32_t chipOffset) const;
    // The bus address of a chip's byte offset.
    uint32_t chipAddr(uint32_t chipOffset) const { return base_ + chipOffset * (twoChips() ? 2 : 1); }

    // Waits until pred(read(address)) holds, the deadline passes or the user
    // cancels. 1 done, 0 time-out, -1 cancelled. timeoutMs 0: no deadline.
    template <typename Pred>
    int waitFor(uint32_t address, uint32_t timeoutMs, Pred pred) const;
    // AMD toggle polling: two equal reads end the operation.
    int waitToggle(uint32_t address, uint32_t timeoutMs) const;

    FlashTarget& target;
    const VentrixArm& api;

private:
    CommandSet set_;
    uint32_t base_;
    uint32_t width_;
    bool bigEndian_;
};

uint32_t CFI_Now();

template <typename Pred>
int CfiBus::waitFor(uint32_t address, uint32_t timeoutMs, Pred pred) const
{
    const uint32_t start = CFI_Now();
    for (;;) {
        if (pred(read(address))) {
            return 1;
        }
        if (target.report->cancelled()) {
            return -1;
        }
        if (timeoutMs != 0 && CFI_Now() - start > timeoutMs) {
            return 0;
        }
    }
}
