// Description of a CFI NOR flash chip: identity, organisation, command set,
// the features its datasheet gives it, its CFI query table and its busy times.
// Everything the chip model is built from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ventrix::sim::devices {

// Values of the CFI "primary command set" field.
enum class CommandSet : uint16_t {
    IntelExtended = 1,  // Intel/Sharp extended (buffered program, 0xE8)
    Amd = 2,            // AMD/Fujitsu standard
    IntelStandard = 3,
};

constexpr bool isAmd(CommandSet set)
{
    return set == CommandSet::Amd;
}

// The data pins a part has, as the CFI device interface code (0x28) names them.
enum class BusInterface : uint16_t { X8 = 0, X16 = 1, X8X16 = 2 };

enum class BootBlock { Uniform, Bottom, Top };

// How the blocks of an Intel part lock.
enum class IntelLocking {
    // Non-volatile lock bits (StrataFlash): set one block at a time, cleared
    // for every block at once by one long operation; they survive a reset.
    Nonvolatile,
    // Volatile lock bits (advanced boot block): lock, unlock and lock-down one
    // block at a time with no busy time; every block is locked after a reset.
    Instant,
};

// Erase blocks of one size, in address order.
struct EraseRegion {
    uint32_t count = 0;
    uint32_t size = 0;  // bytes, a multiple of 256
};

// An embedded operation ends after `typicalNs` when it succeeds; a failing one
// gives up after `maxNs`, as the chip's internal time limit runs out.
struct OpTime {
    uint64_t typicalNs = 0;
    uint64_t maxNs = 0;
};

struct FlashTimings {
    OpTime byteProgram{9'000, 300'000};   // one byte (x8 part or byte mode)
    OpTime wordProgram{11'000, 360'000};  // one halfword (x16 mode)
    OpTime bufferProgram{};               // one full write buffer
    OpTime sectorErase{700'000'000, 15'000'000'000};
    OpTime parameterErase{};  // blocks smaller than the largest, when they erase faster
    OpTime chipErase{25'000'000'000, 500'000'000'000};
    OpTime lockSet{}, lockClear{};          // Intel non-volatile lock bits: set one, clear all
    uint64_t suspendLatencyNs = 20'000;     // from the suspend command until the operation stops
    uint64_t eraseAcceptWindowNs = 50'000;  // AMD: more sectors may join an erase
    uint64_t protectedProgramNs = 1'000;    // AMD: busy before a protected program returns
    uint64_t protectedEraseNs = 100'000;    // AMD: busy before a protected erase returns

    // Every time divided by `factor` (at least 1 ns each): 10 runs ten times
    // faster than the datasheet, 0.1 ten times slower.
    FlashTimings scaled(double factor) const;
};

struct CfiFlashConfig {
    CommandSet commandSet = CommandSet::Amd;
    uint8_t manufacturerId = 0x01;
    uint16_t deviceId = 0;
    std::vector<uint16_t> extendedDeviceIds;  // AMD autoselect words 0x0E and 0x0F
    BusInterface bus = BusInterface::X16;
    // Data width the chip is wired with: 8 or 16. An x8/x16 part wired 8 bits
    // wide (BYTE# low) runs in byte mode: it decodes one more address line.
    unsigned width = 16;
    std::vector<EraseRegion> regions;  // address order, lowest first
    BootBlock boot = BootBlock::Uniform;
    uint32_t writeBufferBytes = 0;  // 0: no write buffer
    // AMD: the part takes the flash programmer's sector lock sequences (erase
    // setup + 0x40 soft lock, 0xAA + 0x70 soft unlock, erase setup + 0x60 hard
    // lock). Parts protected only with a high voltage on a pin treat them as
    // invalid sequences.
    bool softwareLocking = false;
    IntelLocking intelLocking = IntelLocking::Nonvolatile;
    // The CFI query table from query address 0x10 ("QRY") on; empty when the
    // part does not answer the CFI query. Addresses beyond it read 0.
    std::vector<uint8_t> cfi;
    FlashTimings timings;

    uint32_t size() const;
    uint32_t unitBytes() const { return width / 8; }
    uint32_t sectorCount() const;
    bool byteMode() const { return width == 8 && bus == BusInterface::X8X16; }
};

// Empty when the description can be built, else what is wrong with it.
std::string checkConfig(const CfiFlashConfig& config);

// Descriptions of real parts, by the names board files use (the boards README
// lists which part each one stands for):
//   "amd-x8-512kb"            Am29LV040B      x8,     0x01/0x4F,   8 x 64 KB, no CFI
//   "amd-x16-bottom-256kb"    Am29LV200BB     x8/x16, 0x01/0x22BF, 16+8+8+32 KB, 3 x 64 KB, no CFI
//   "amd-x16-bottom-2mb"      Am29LV160DB     x8/x16, 0x01/0x2249, 16+8+8+32 KB, 31 x 64 KB
//   "amd-x16-top-2mb"         Am29LV160DT     x8/x16, 0x01/0x22C4, 31 x 64 KB, 32+8+8+16 KB
//   "amd-x16-top-4mb"         Am29LV320DT     x8/x16, 0x01/0x22F6, 63 x 64 KB, 8 x 8 KB
//   "amd-x16-buffered-16mb"   S29GL128P       x8/x16, 0x01/0x227E (0x2221, 0x2201), 128 x 128 KB,
//                                             64-byte write buffer, software sector locking
//   "intel-x16-buffered-16mb" 28F128J3        x8/x16, 0x89/0x0018, 128 x 128 KB, 32-byte buffer
//   "intel-x16-bottom-4mb"    28F320C3B       x16,    0x89/0x88C5, 8 x 8 KB, 63 x 64 KB
// Each is wired at its widest width.
std::optional<CfiFlashConfig> cfiFlashPreset(std::string_view name);
// The names above, for messages and tests.
std::vector<std::string_view> cfiFlashPresetNames();

}  // namespace ventrix::sim::devices
