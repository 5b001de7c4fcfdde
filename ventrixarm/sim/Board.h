// A simulated board: its description (board file), memory, peripherals,
// JTAG chain and core.
#pragma once

#include "JtagChain.h"
#include "core/Core.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ventrix::sim {

struct RegisterSpec {
  uint32_t offset = 0;
  uint32_t reset = 0;
  bool readOnly = false;
};

struct RegionSpec {
  std::string name;
  std::string kind;  // "ram", "rom" or "registers"
  uint32_t base = 0;
  uint32_t size = 0;
  bool persist = false;  // contents kept in the state folder
  std::vector<RegisterSpec> registers;
};

struct BoardSpec {
  std::string name;
  std::string coreName;
  CoreKind core = CoreKind::CortexM3;
  bool bigEndian = false;
  bool highVectors = false;
  bool swd = false;  // the core can be reached through SWD
  uint32_t cpuClockHz = 0;
  uint32_t voltageMv = 3300;
  std::vector<JtagDeviceSpec> chain;
  std::vector<RegionSpec> memory;
};

// Parses a board file; returns nullopt and an error text on failure.
std::optional<BoardSpec> loadBoardFile(const std::filesystem::path& file, std::string& error);
std::optional<BoardSpec> parseBoard(const std::string& json, std::string& error);

// Family code as the probe library reports it.
int deviceFamily(CoreKind kind);

class Board {
public:
  // stateDir: where persistent regions live (created as needed).
  static std::unique_ptr<Board> create(const BoardSpec& spec, const std::filesystem::path& stateDir,
                                       std::string& error);
  ~Board();

  const BoardSpec& spec() const { return spec_; }
  Core& core() { return *core_; }
  JtagChain& jtag() { return jtag_; }

  // Probe view of memory: RAM, ROM (writable through the probe) and registers.
  bool read(uint32_t addr, uint8_t* out, uint32_t n);
  bool write(uint32_t addr, const uint8_t* in, uint32_t n);

  // Peripheral reset (the RESET line).
  void resetPeripherals();
  // Fault injection: only the first `bytes` of a region answer.
  bool limitRegion(const std::string& name, uint32_t bytes);

  // Simulation commands of the board's devices ("SimFault <kind> ..." included),
  // given as lower-case name and argument text: 0 and a reply, -1 and an error
  // text, or kUnknownCommand when no device knows the command.
  static constexpr int kUnknownCommand = -2;
  int execCommand(const std::string& name, const std::string& args, std::string& reply);

private:
  Board(const BoardSpec& spec);
  struct Mapped;
  struct Peripheral;
  static uint64_t mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user);
  static void mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);
  Peripheral* peripheralAt(uint32_t addr);

  BoardSpec spec_;
  std::unique_ptr<Core> core_;
  JtagChain jtag_;
  std::vector<std::unique_ptr<Mapped>> mapped_;
  std::vector<std::unique_ptr<Peripheral>> peripherals_;
};

}  // namespace ventrix::sim
