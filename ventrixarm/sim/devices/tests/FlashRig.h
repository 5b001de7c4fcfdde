// A flash chip on an erased store, with the command cycles tests send.
#pragma once

#include "devices/CfiFlashChip.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ventrix::sim::devices {

inline CfiFlashConfig preset(const char* name)
{
    auto c = cfiFlashPreset(name);
    EXPECT_TRUE(c.has_value()) << name;
    return c.value_or(CfiFlashConfig{});
}

struct FlashRig {
    explicit FlashRig(const CfiFlashConfig& config) : store(config.size(), 0xFF)
    {
        std::string error;
        chip = CfiFlashChip::create(config, store, error);
        EXPECT_TRUE(chip) << error;
    }
    explicit FlashRig(const char* name) : FlashRig(preset(name)) {}

    void cycles(std::initializer_list<std::pair<uint32_t, uint16_t>> writes)
    {
        for (auto [address, value] : writes)
            chip->write(address, value);
    }
    // AMD unlock cycles of a x16 part followed by a command at word 0x555.
    void amd(uint16_t command) { cycles({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, command}}); }
    void amdEraseSetup() { amd(0x80), cycles({{0x555, 0xAA}, {0x2AA, 0x55}}); }

    // Toggle polling as the host does it: two reads per poll, `stepNs` of virtual
    // time between polls. Returns the value once two reads agree, or nothing when
    // they still differ after `maxPolls`.
    std::optional<uint16_t> togglePoll(uint32_t address, uint64_t stepNs, int maxPolls = 100000)
    {
        for (int i = 0; i < maxPolls; ++i) {
            uint16_t a = chip->read(address), b = chip->read(address);
            if (a == b)
                return a;
            chip->advance(stepNs);
        }
        return std::nullopt;
    }

    uint16_t word(uint32_t address) const
    {
        return static_cast<uint16_t>(store[2 * address] | store[2 * address + 1] << 8);
    }

    std::vector<uint8_t> store;
    std::unique_ptr<CfiFlashChip> chip;
};

}  // namespace ventrix::sim::devices
