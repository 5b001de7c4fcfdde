#include "devices/CfiFlashConfig.h"

#include <algorithm>
#include <bit>

namespace ventrix::sim::devices {

uint32_t CfiFlashConfig::size() const {
  uint64_t total = 0;
  for (const auto& r : regions) total += uint64_t{r.count} * r.size;
  return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

uint32_t CfiFlashConfig::sectorCount() const {
  uint32_t n = 0;
  for (const auto& r : regions) n += r.count;
  return n;
}

void CfiFlashConfig::scaleTimes(uint64_t divisor) {
  if (divisor <= 1) return;
  auto scale = [divisor](uint64_t& ns) { ns = std::max<uint64_t>(1, ns / divisor); };
  for (OpTime* t : {&timings.wordProgram, &timings.bufferProgram, &timings.sectorErase, &timings.chipErase}) {
    scale(t->typicalNs);
    scale(t->maxNs);
  }
  for (uint64_t* ns : {&timings.lockNs, &timings.eraseAcceptWindowNs, &timings.protectedProgramNs,
                       &timings.protectedEraseNs})
    scale(*ns);
}

std::string checkConfig(const CfiFlashConfig& c) {
  if (c.width != 8 && c.width != 16) return "flash width must be 8 or 16 bits";
  if (c.regions.empty() || c.regions.size() > 8) return "flash needs 1 to 8 erase block regions";
  for (const auto& r : c.regions)
    if (r.count == 0 || r.count > 0x10000 || r.size == 0 || r.size % 256 || r.size / 256 > 0xFFFF)
      return "invalid erase block region";
  if (!std::has_single_bit(c.size())) return "flash size must be a power of two";
  if (c.writeBufferBytes && (!std::has_single_bit(c.writeBufferBytes) || c.writeBufferBytes < c.unitBytes() ||
                             c.writeBufferBytes > c.regions.front().size))
    return "invalid write buffer size";
  if (!isAmd(c.commandSet) && c.width != 16) return "Intel command set flash must be x16";
  if (c.commandSet == CommandSet::IntelStandard && c.writeBufferBytes)
    return "Intel standard command set has no write buffer";
  return {};
}

std::optional<CfiFlashConfig> cfiFlashPreset(std::string_view name) {
  CfiFlashConfig c;
  if (name == "amd-x16-buffered-16mb") {
    c.deviceId = 0x227E;
    c.extendedDeviceIds = {0x2221, 0x2201};
    c.regions = {{128, 128 * 1024}};
    c.writeBufferBytes = 32;
  } else if (name == "amd-x16-bottom-2mb" || name == "amd-x16-top-2mb") {
    const bool top = name == "amd-x16-top-2mb";
    c.deviceId = top ? 0x22C4 : 0x2249;
    c.boot = top ? BootBlock::Top : BootBlock::Bottom;
    c.regions = {{1, 16 * 1024}, {2, 8 * 1024}, {1, 32 * 1024}, {31, 64 * 1024}};
    if (top) std::reverse(c.regions.begin(), c.regions.end());
  } else if (name == "amd-x16-bottom-256kb") {
    c.deviceId = 0x22BF;
    c.boot = BootBlock::Bottom;
    c.regions = {{1, 16 * 1024}, {2, 8 * 1024}, {1, 32 * 1024}, {3, 64 * 1024}};
  } else if (name == "amd-x8-512kb") {
    c.width = 8;
    c.deviceId = 0x4F;
    c.regions = {{8, 64 * 1024}};
  } else if (name == "intel-x16-buffered-16mb") {
    c.commandSet = CommandSet::IntelExtended;
    c.manufacturerId = 0x89;
    c.deviceId = 0x0018;
    c.regions = {{128, 128 * 1024}};
    c.writeBufferBytes = 32;
    c.timings.bufferProgram = {220'000, 3'000'000};
    c.timings.sectorErase = {1'000'000'000, 5'000'000'000};
  } else if (name == "intel-x16-bottom-4mb") {
    c.commandSet = CommandSet::IntelStandard;
    c.manufacturerId = 0x89;
    c.deviceId = 0x88C5;
    c.boot = BootBlock::Bottom;
    c.regions = {{8, 8 * 1024}, {63, 64 * 1024}};
    c.lockedAtPowerUp = true;
    c.timings.wordProgram = {12'000, 200'000};
    c.timings.sectorErase = {1'000'000'000, 5'000'000'000};
  } else {
    return std::nullopt;
  }
  return c;
}

}  // namespace ventrix::sim::devices
