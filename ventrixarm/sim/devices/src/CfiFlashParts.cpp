// The real parts the simulated boards carry, as their datasheets describe
// them: identification, organisation, features, CFI query table and the
// "erase and programming performance" times. Where a datasheet leaves a
// choice open, the decision is written next to the part.
#include "devices/CfiFlashConfig.h"

#include <algorithm>
#include <utility>

namespace ventrix::sim::devices {
namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000, kS = 1'000'000'000;

// Am29LV040B: 512 KB, x8 only, eight uniform 64 KB sectors. It has no CFI (a
// JEDEC part: the query command is an invalid sequence to it). Sectors are
// protected with a high voltage on A9 only, so there is no software locking.
// Chip erase: the datasheet gives no maximum; we take every sector's.
CfiFlashConfig am29lv040b()
{
    CfiFlashConfig c;
    c.deviceId = 0x4F;
    c.bus = BusInterface::X8;
    c.width = 8;
    c.regions = {{8, 64 * 1024}};
    c.timings.byteProgram = {9 * kUs, 300 * kUs};
    c.timings.sectorErase = {700 * kMs, 15 * kS};
    c.timings.chipErase = {8 * 700 * kMs, 8 * 15 * kS};
    return c;
}

// Am29LV200BB: 256 KB, x8/x16, bottom boot. Decision: no CFI — its datasheet
// describes identification by autoselect only, so tools must find it by its
// IDs. Protection needs a high voltage on A9 or RESET#.
CfiFlashConfig am29lv200bb()
{
    CfiFlashConfig c;
    c.deviceId = 0x22BF;
    c.bus = BusInterface::X8X16;
    c.boot = BootBlock::Bottom;
    c.regions = {{1, 16 * 1024}, {2, 8 * 1024}, {1, 32 * 1024}, {3, 64 * 1024}};
    c.timings.byteProgram = {9 * kUs, 300 * kUs};
    c.timings.wordProgram = {11 * kUs, 360 * kUs};
    c.timings.sectorErase = {700 * kMs, 15 * kS};
    c.timings.chipErase = {7 * 700 * kMs, 7 * 15 * kS};
    return c;
}

// Am29LV160D (top and bottom boot share one query table): CFI with an
// extended table of version 1.0, which ends at 0x4C — it has no boot-block
// flag, and it lists the regions bottom first on the top-boot part too. Only
// the device ID tells top from bottom boot. Protection needs a high voltage.
const std::vector<uint8_t> kAm29lv160dCfi = {
    'Q',  'R',  'Y',  0x02, 0x00,  // 0x13 primary command set: AMD/Fujitsu standard
    0x40, 0x00,                    // 0x15 primary extended table at 0x40
    0x00, 0x00, 0x00, 0x00,        // 0x17 no alternate command set
    0x27, 0x36, 0x00, 0x00,        // 0x1B Vcc 2.7 - 3.6 V, no Vpp
    0x04, 0x00, 0x0A, 0x00,        // 0x1F typical: program 2^4 us, no buffer, sector erase 2^10 ms, no chip erase time
    0x05, 0x00, 0x04, 0x00,        // 0x23 maximum: 2^n times the typical
    0x15,                          // 0x27 2 MB
    0x02, 0x00,                    // 0x28 x8/x16
    0x00, 0x00,                    // 0x2A no write buffer
    0x04,                          // 0x2C four erase block regions
    0x00, 0x00, 0x40, 0x00,        // 0x2D 1 x 16 KB
    0x01, 0x00, 0x20, 0x00,        // 0x31 2 x 8 KB
    0x00, 0x00, 0x80, 0x00,        // 0x35 1 x 32 KB
    0x1E, 0x00, 0x00, 0x01,        // 0x39 31 x 64 KB
    0x00, 0x00, 0x00,              // 0x3D
    'P',  'R',  'I',  '1',  '0',   // 0x40 extended table, version 1.0
    0x00,                          // 0x45 address-sensitive unlock required
    0x02,                          // 0x46 erase suspend: read and program
    0x01,                          // 0x47 sector protection: one sector per group
    0x01,                          // 0x48 temporary sector unprotect
    0x04,                          // 0x49 protection scheme of the Am29LV800
    0x00,                          // 0x4A no simultaneous operation
    0x00,                          // 0x4B no burst mode
    0x00,                          // 0x4C no page mode
};

CfiFlashConfig am29lv160d(bool top)
{
    CfiFlashConfig c;
    c.deviceId = top ? 0x22C4 : 0x2249;
    c.bus = BusInterface::X8X16;
    c.boot = top ? BootBlock::Top : BootBlock::Bottom;
    c.regions = {{1, 16 * 1024}, {2, 8 * 1024}, {1, 32 * 1024}, {31, 64 * 1024}};
    if (top)
        std::reverse(c.regions.begin(), c.regions.end());
    c.cfi = kAm29lv160dCfi;
    c.timings.byteProgram = {9 * kUs, 300 * kUs};
    c.timings.wordProgram = {11 * kUs, 360 * kUs};
    c.timings.sectorErase = {700 * kMs, 15 * kS};
    c.timings.chipErase = {25 * kS, 35 * 15 * kS};
    return c;
}

// Am29LV320DT: 4 MB, x8/x16, 63 x 64 KB with eight 8 KB boot sectors at the
// top, CFI extended table version 1.1. Like every boot sector part of the
// family it lists its regions bottom first; from version 1.1 on the table
// says where the boot sectors are (0x4F: 2 bottom, 3 top). Protection needs
// a high voltage; WP#/ACC is not modelled.
const std::vector<uint8_t> kAm29lv320dtCfi = {
    'Q',  'R',  'Y',  0x02, 0x00,  // 0x13 primary command set: AMD/Fujitsu standard
    0x40, 0x00,                    // 0x15 primary extended table at 0x40
    0x00, 0x00, 0x00, 0x00,        // 0x17 no alternate command set
    0x27, 0x36, 0x00, 0x00,        // 0x1B Vcc 2.7 - 3.6 V, no Vpp
    0x04, 0x00, 0x0A, 0x00,        // 0x1F typical: program 2^4 us, no buffer, sector erase 2^10 ms, no chip erase time
    0x05, 0x00, 0x04, 0x00,        // 0x23 maximum: 2^n times the typical
    0x16,                          // 0x27 4 MB
    0x02, 0x00,                    // 0x28 x8/x16
    0x00, 0x00,                    // 0x2A no write buffer
    0x02,                          // 0x2C two erase block regions
    0x07, 0x00, 0x20, 0x00,        // 0x2D 8 x 8 KB
    0x3E, 0x00, 0x00, 0x01,        // 0x31 63 x 64 KB
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x35 regions 3 and 4
    0x00, 0x00, 0x00,                                // 0x3D
    'P',  'R',  'I',  '1',  '1',                     // 0x40 extended table, version 1.1
    0x00,                                            // 0x45 address-sensitive unlock required
    0x02,                                            // 0x46 erase suspend: read and program
    0x01,                                            // 0x47 sector protection: one sector per group
    0x01,                                            // 0x48 temporary sector unprotect
    0x04,                                            // 0x49 protection scheme of the Am29LV800
    0x00,                                            // 0x4A no simultaneous operation
    0x00,                                            // 0x4B no burst mode
    0x00,                                            // 0x4C no page mode
    0xB5, 0xC5,                                      // 0x4D ACC 11.5 - 12.5 V
    0x03,                                            // 0x4F top boot
};

CfiFlashConfig am29lv320dt()
{
    CfiFlashConfig c;
    c.deviceId = 0x22F6;
    c.bus = BusInterface::X8X16;
    c.boot = BootBlock::Top;
    c.regions = {{63, 64 * 1024}, {8, 8 * 1024}};
    c.cfi = kAm29lv320dtCfi;
    c.timings.byteProgram = {5 * kUs, 150 * kUs};
    c.timings.wordProgram = {7 * kUs, 210 * kUs};
    c.timings.sectorErase = {700 * kMs, 15 * kS};
    c.timings.chipErase = {50 * kS, 71 * 15 * kS};
    return c;
}

// S29GL128P: 16 MB, x8/x16, 128 uniform 128 KB sectors, a 32-word (64-byte)
// write buffer, CFI extended table version 1.3. The device list gives it
// software sector locking; the model takes the flash programmer's lock
// sequences for it (soft locks are volatile, as the part's dynamic protection
// bits; hard locks stay, as its persistent ones). The part's own protection
// command sets and its program suspend (flagged at 0x50) are not modelled.
const std::vector<uint8_t> kS29gl128pCfi = {
    'Q',  'R',  'Y',  0x02, 0x00,  // 0x13 primary command set: AMD/Fujitsu standard
    0x40, 0x00,                    // 0x15 primary extended table at 0x40
    0x00, 0x00, 0x00, 0x00,        // 0x17 no alternate command set
    0x27, 0x36, 0x00, 0x00,        // 0x1B Vcc 2.7 - 3.6 V, no Vpp
    0x06, 0x09, 0x09, 0x10,        // 0x1F typical: word 2^6 us, buffer 2^9 us, sector erase 2^9 ms, chip erase 2^16 ms
    0x03, 0x03, 0x03, 0x02,        // 0x23 maximum: 2^n times the typical
    0x18,                          // 0x27 16 MB
    0x02, 0x00,                    // 0x28 x8/x16
    0x06, 0x00,                    // 0x2A write buffer 2^6 bytes
    0x01,                          // 0x2C one erase block region
    0x7F, 0x00, 0x00, 0x02,        // 0x2D 128 x 128 KB
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x31 regions 2 - 4
    0x00, 0x00, 0x00,                                                        // 0x3D
    'P',  'R',  'I',  '1',  '3',                                             // 0x40 extended table, version 1.3
    0x14,        // 0x45 address-sensitive unlock required, 90 nm process
    0x02,        // 0x46 erase suspend: read and program
    0x01,        // 0x47 sector protection: one sector per group
    0x00,        // 0x48 no temporary sector unprotect
    0x08,        // 0x49 advanced sector protection
    0x00,        // 0x4A no simultaneous operation
    0x00,        // 0x4B no burst mode
    0x02,        // 0x4C page mode: 8-word page
    0xB5, 0xC5,  // 0x4D ACC 11.5 - 12.5 V
    0x04,        // 0x4F uniform sectors, WP# guards the lowest
    0x01,        // 0x50 program suspend
};

CfiFlashConfig s29gl128p()
{
    CfiFlashConfig c;
    c.deviceId = 0x227E;
    c.extendedDeviceIds = {0x2221, 0x2201};
    c.bus = BusInterface::X8X16;
    c.regions = {{128, 128 * 1024}};
    c.writeBufferBytes = 64;
    c.softwareLocking = true;
    c.cfi = kS29gl128pCfi;
    c.timings.byteProgram = c.timings.wordProgram = {60 * kUs, 512 * kUs};
    c.timings.bufferProgram = {480 * kUs, 4096 * kUs};
    c.timings.sectorErase = {500 * kMs, 3500 * kMs};
    c.timings.chipErase = {64 * kS, 256 * kS};
    return c;
}

// 28F128J3 StrataFlash: 16 MB, x8/x16 (modelled in x16 mode), 128 x 128 KB,
// 32-byte write buffer, extended table version 1.1. Non-volatile lock bits:
// set per block (64 us), cleared all at once (0.5 s); the query table says so
// (legacy lock/unlock, no instant individual block locking).
const std::vector<uint8_t> k28f128j3Cfi = {
    'Q',  'R',  'Y',  0x01, 0x00,  // 0x13 primary command set: Intel/Sharp extended
    0x31, 0x00,                    // 0x15 primary extended table at 0x31
    0x00, 0x00, 0x00, 0x00,        // 0x17 no alternate command set
    0x27, 0x36, 0x00, 0x00,        // 0x1B Vcc 2.7 - 3.6 V, no Vpp
    0x08, 0x08, 0x0A, 0x00,        // 0x1F typical: word 2^8 us, buffer 2^8 us, block erase 2^10 ms, no chip erase
    0x02, 0x02, 0x02, 0x00,        // 0x23 maximum: 2^n times the typical
    0x18,                          // 0x27 16 MB
    0x02, 0x00,                    // 0x28 x8/x16
    0x05, 0x00,                    // 0x2A write buffer 2^5 bytes
    0x01,                          // 0x2C one erase block region
    0x7F, 0x00, 0x00, 0x02,        // 0x2D 128 x 128 KB
    'P',  'R',  'I',  '1',  '1',   // 0x31 extended table, version 1.1
    0xCE, 0x00, 0x00, 0x00,        // 0x36 erase and program suspend, legacy lock/unlock, protection bits, page read
    0x01,                          // 0x3A program during erase suspend
    0x01, 0x00,                    // 0x3B block status register: lock bit
    0x33,                          // 0x3D Vcc optimum 3.3 V
    0x00,                          // 0x3E no Vpp
    0x01,                          // 0x3F one protection register field
    0x80, 0x00, 0x03, 0x03,        // 0x40 protection register at 0x80: 8 factory and 8 user bytes
    0x03,                          // 0x44 page read: 8 bytes
    0x00,                          // 0x45 no synchronous read
};

CfiFlashConfig f28f128j3()
{
    CfiFlashConfig c;
    c.commandSet = CommandSet::IntelExtended;
    c.manufacturerId = 0x89;
    c.deviceId = 0x0018;
    c.bus = BusInterface::X8X16;
    c.regions = {{128, 128 * 1024}};
    c.writeBufferBytes = 32;
    c.intelLocking = IntelLocking::Nonvolatile;
    c.cfi = k28f128j3Cfi;
    c.timings.wordProgram = {210 * kUs, 630 * kUs};
    c.timings.bufferProgram = {218 * kUs, 654 * kUs};
    c.timings.sectorErase = {1 * kS, 4 * kS};
    c.timings.lockSet = {64 * kUs, 75 * kUs};
    c.timings.lockClear = {500 * kMs, 700 * kMs};
    c.timings.suspendLatencyNs = 26 * kUs;
    return c;
}

// 28F320C3B advanced boot block: 4 MB, x16, eight 8 KB parameter blocks at
// the bottom, 63 x 64 KB main blocks, extended table version 1.0. Volatile
// lock bits with instant lock, unlock and lock-down; every block locks at
// reset. Decision: WP# is tied low, so lock-down holds until reset.
const std::vector<uint8_t> k28f320c3bCfi = {
    'Q',  'R',  'Y',  0x03, 0x00,  // 0x13 primary command set: Intel standard
    0x35, 0x00,                    // 0x15 primary extended table at 0x35
    0x00, 0x00, 0x00, 0x00,        // 0x17 no alternate command set
    0x27, 0x36, 0xB4, 0xC6,        // 0x1B Vcc 2.7 - 3.6 V, Vpp 11.4 - 12.6 V
    0x05, 0x00, 0x0A, 0x00,        // 0x1F typical: word 2^5 us, no buffer, block erase 2^10 ms, no chip erase
    0x04, 0x00, 0x03, 0x00,        // 0x23 maximum: 2^n times the typical
    0x16,                          // 0x27 4 MB
    0x01, 0x00,                    // 0x28 x16
    0x00, 0x00,                    // 0x2A no write buffer
    0x02,                          // 0x2C two erase block regions
    0x07, 0x00, 0x20, 0x00,        // 0x2D 8 x 8 KB
    0x3E, 0x00, 0x00, 0x01,        // 0x31 63 x 64 KB
    'P',  'R',  'I',  '1',  '0',   // 0x35 extended table, version 1.0
    0x66, 0x00, 0x00, 0x00,        // 0x3A erase and program suspend, instant individual block locking, protection bits
    0x01,                          // 0x3E program during erase suspend
    0x03, 0x00,                    // 0x3F block status register: lock bit, lock-down bit
    0x33,                          // 0x41 Vcc optimum 3.3 V
    0xC0,                          // 0x42 Vpp optimum 12.0 V
    0x01,                          // 0x43 one protection register field
    0x80, 0x00, 0x03, 0x03,        // 0x44 protection register at 0x80: 8 factory and 8 user bytes
};

CfiFlashConfig f28f320c3b()
{
    CfiFlashConfig c;
    c.commandSet = CommandSet::IntelStandard;
    c.manufacturerId = 0x89;
    c.deviceId = 0x88C5;
    c.bus = BusInterface::X16;
    c.boot = BootBlock::Bottom;
    c.regions = {{8, 8 * 1024}, {63, 64 * 1024}};
    c.intelLocking = IntelLocking::Instant;
    c.cfi = k28f320c3bCfi;
    c.timings.wordProgram = {22 * kUs, 200 * kUs};
    c.timings.parameterErase = {500 * kMs, 4 * kS};
    c.timings.sectorErase = {1 * kS, 5 * kS};
    return c;
}

using Maker = CfiFlashConfig (*)();

constexpr std::pair<std::string_view, Maker> kPresets[] = {
    {"amd-x8-512kb", &am29lv040b},
    {"amd-x16-bottom-256kb", &am29lv200bb},
    {"amd-x16-bottom-2mb", [] { return am29lv160d(false); }},
    {"amd-x16-top-2mb", [] { return am29lv160d(true); }},
    {"amd-x16-top-4mb", &am29lv320dt},
    {"amd-x16-buffered-16mb", &s29gl128p},
    {"intel-x16-buffered-16mb", &f28f128j3},
    {"intel-x16-bottom-4mb", &f28f320c3b},
};

}  // namespace

std::optional<CfiFlashConfig> cfiFlashPreset(std::string_view name)
{
    for (const auto& [presetName, make] : kPresets)
        if (presetName == name)
            return make();
    return std::nullopt;
}

std::vector<std::string_view> cfiFlashPresetNames()
{
    std::vector<std::string_view> names;
    for (const auto& preset : kPresets)
        names.push_back(preset.first);
    return names;
}

}  // namespace ventrix::sim::devices
