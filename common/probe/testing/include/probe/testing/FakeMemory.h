// The target memory behind a fake probe: RAM and flash regions, and loose
// bytes anywhere else. Outside the regions a byte exists once something was
// written to it, by the probe or by the test; reading a byte that does not
// exist fails. 16- and 32-bit items are in the target byte order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <vector>

class FakeMemory {
public:
    bool bigEndian = false;  // byte order of 16- and 32-bit items

    // Memory that the probe's writes change; it reads `fill` until written.
    void addRam(uint32_t start, uint32_t size, uint8_t fill = 0);
    // Memory that the probe's writes leave as it is, as flash in read mode
    // does; it reads erased (`fill`) until the test loads something into it.
    // Regions must not overlap.
    void addFlash(uint32_t start, uint32_t size, uint8_t fill = 0xFF);

    // Puts bytes into memory behind the probe's back (a test's set-up, or what
    // a target routine does): they change any region and come into being
    // outside the regions.
    void load(uint32_t address, std::span<const uint8_t> bytes);
    void load(uint32_t address, std::initializer_list<uint8_t> bytes);
    void loadU32(uint32_t address, uint32_t value);

    // Forgets every region and byte.
    void clear();

    bool contains(uint32_t address) const;
    // Items as the probe reads them; nullopt where a byte does not exist.
    std::optional<uint32_t> u8(uint32_t address) const { return item(address, 1); }
    std::optional<uint32_t> u16(uint32_t address) const { return item(address, 2); }
    std::optional<uint32_t> u32(uint32_t address) const { return item(address, 4); }
    std::optional<uint32_t> item(uint32_t address, int width) const;

    // A read through the probe: fills `out` (missing bytes read as 0) and
    // returns how many leading bytes exist.
    uint32_t read(uint32_t address, std::span<uint8_t> out) const;
    // A write through the probe: RAM and loose bytes take it, flash does not.
    void write(uint32_t address, std::span<const uint8_t> bytes);
    void writeItem(uint32_t address, uint32_t value, int width);

private:
    struct Region {
        uint32_t start;
        std::vector<uint8_t> bytes;
        bool takesWrites;
        bool holds(uint32_t address) const { return address - start < bytes.size(); }
    };

    void addRegion(uint32_t start, uint32_t size, uint8_t fill, bool takesWrites);
    Region* regionAt(uint32_t address);
    const Region* regionAt(uint32_t address) const;
    std::optional<uint8_t> byteAt(uint32_t address) const;
    void store(uint32_t address, uint8_t value, bool throughProbe);
    void storeItem(uint32_t address, uint32_t value, int width, bool throughProbe);
    int shift(int byte, int width) const;  // of byte `byte` of an item in the target byte order

    std::vector<Region> regions_;
    std::map<uint32_t, uint8_t> loose_;
};
