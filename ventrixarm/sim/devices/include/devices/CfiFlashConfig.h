// Description of a CFI NOR flash chip: identity, organisation, command set and
// timings. Everything the chip model and its CFI query table are built from.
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

constexpr bool isAmd(CommandSet set) { return set == CommandSet::Amd; }

enum class BootBlock { Uniform, Bottom, Top };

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
  OpTime wordProgram{9'000, 200'000};
  OpTime bufferProgram{100'000, 3'000'000};
  OpTime sectorErase{500'000'000, 4'000'000'000};
  OpTime chipErase{16'000'000'000, 128'000'000'000};
  uint64_t lockNs = 10'000;               // Intel lock-bit change
  uint64_t eraseAcceptWindowNs = 50'000;  // AMD: more sectors may join an erase
  uint64_t protectedProgramNs = 1'000;    // AMD: busy before a protected program returns
  uint64_t protectedEraseNs = 100'000;    // AMD: busy before a protected erase returns
};

struct CfiFlashConfig {
  CommandSet commandSet = CommandSet::Amd;
  uint8_t manufacturerId = 0x01;
  uint16_t deviceId = 0;
  std::vector<uint16_t> extendedDeviceIds;  // AMD autoselect words 0x0E and 0x0F
  unsigned width = 16;                      // data bus of the chip: 8 or 16
  std::vector<EraseRegion> regions;         // address order, lowest first
  BootBlock boot = BootBlock::Uniform;
  uint32_t writeBufferBytes = 0;            // 0: no write buffer
  bool lockedAtPowerUp = false;             // Intel: every block locks on reset
  FlashTimings timings;

  uint32_t size() const;
  uint32_t unitBytes() const { return width / 8; }
  uint32_t sectorCount() const;
  // Divides every busy time by `divisor` (at least 1 ns each), for fast boards.
  void scaleTimes(uint64_t divisor);
};

// Empty when the description can be built, else what is wrong with it.
std::string checkConfig(const CfiFlashConfig& config);

// Descriptions of common parts, by the names board files use:
//   "amd-x16-buffered-16mb"  AMD set, 0x01/0x227E, 128 x 128 KB, 32-byte write buffer
//   "amd-x16-bottom-2mb"     AMD set, 0x01/0x2249, 16+8+8+32 KB boot sectors at the bottom
//   "amd-x16-top-2mb"        AMD set, 0x01/0x22C4, the same boot sectors at the top
//   "amd-x16-bottom-256kb"   AMD set, 0x01/0x22BF, 16+8+8+32 KB boot sectors, 3 x 64 KB
//   "amd-x8-512kb"           AMD set, x8, 0x01/0x4F, 8 x 64 KB
//   "intel-x16-buffered-16mb" Intel extended set, 0x89/0x0018, 128 x 128 KB, 32-byte buffer
//   "intel-x16-bottom-4mb"   Intel standard set, 0x89/0x88C5, 8 x 8 KB + 63 x 64 KB,
//                            every block locked after reset
std::optional<CfiFlashConfig> cfiFlashPreset(std::string_view name);

}  // namespace ventrix::sim::devices
