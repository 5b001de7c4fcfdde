// A simulated board: its description (board file), memory, peripherals,
// JTAG chain and core.
#pragma once

#include "JtagChain.h"
#include "VirtualClock.h"
#include "core/Core.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ventrix::sim {

struct RegionSpec {
  std::string name;
  std::string kind;  // "ram", "rom" or a bus device kind ("registers", "cfi-flash", ...)
  uint32_t base = 0;
  uint32_t size = 0;     // of a bus device: known once the board is built
  bool persist = false;  // contents kept in the state folder
  std::string device;    // a bus device's board-file entry (JSON text)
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

  // Probe view of memory: RAM, ROM (writable through the probe) and bus
  // devices. A device access of 1, 2 or 4 aligned bytes is one bus cycle of
  // that width; longer ones are split into aligned words.
  bool read(uint32_t addr, uint8_t* out, uint32_t n);
  bool write(uint32_t addr, const uint8_t* in, uint32_t n);

  // Peripheral reset (the RESET line).
  void resetPeripherals();
  VirtualClock& clock() { return clock_; }
  // Fault injection: only the first `bytes` of a RAM or ROM region answer.
  bool limitRegion(const std::string& name, uint32_t bytes);

  // Simulation commands of the board's devices, given as lower-case name and
  // argument text: "simfault" with "<kind> <region> ..." goes to the device of
  // that region. 0 and a reply, -1 and an error text, or kUnknownCommand when
  // no device knows the command.
  static constexpr int kUnknownCommand = -2;
  int execCommand(const std::string& name, const std::string& args, std::string& reply);

private:
  Board(const BoardSpec& spec);
  struct Store;
  struct Mapped;
  struct Device;
  static uint64_t mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user);
  static void mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);
  Store* openStore(const std::filesystem::path& stateDir, const RegionSpec& region, size_t bytes);
  bool addDevice(RegionSpec& region, const std::filesystem::path& stateDir, std::string& error);
  Device* deviceAt(uint32_t addr, uint32_t n);
  // A probe transfer to a device (from `in`) or from it (into `out`), split into bus cycles.
  void deviceTransfer(Device& d, uint32_t offset, uint32_t n, const uint8_t* in, uint8_t* out);

  BoardSpec spec_;
  std::unique_ptr<Core> core_;
  JtagChain jtag_;
  VirtualClock clock_;
  bool mmioSwapped_ = false;  // the core hands device values byte-swapped
  std::vector<std::unique_ptr<Store>> stores_;
  std::vector<std::unique_ptr<Mapped>> mapped_;
  std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace ventrix::sim
