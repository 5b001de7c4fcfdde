#include "Board.h"

#include "core/ArmCore.h"
#include "core/ColdFireCore.h"
#include "core/CortexMCore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

namespace ventrix::sim {
namespace {

using nlohmann::json;

uint64_t number(const json& j, const char* key, uint64_t fallback) {
  if (!j.contains(key)) return fallback;
  const json& v = j.at(key);
  if (v.is_number_unsigned() || v.is_number_integer()) return v.get<uint64_t>();
  if (v.is_string()) return std::stoull(v.get<std::string>(), nullptr, 0);
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  throw std::runtime_error(std::string("\"") + key + "\" must be a number");
}

struct CoreInfo {
  const char* name;
  CoreKind kind;
  uint32_t id;
  int irLen;
  int scanSelect;
  bool swd;
};
constexpr CoreInfo kCores[] = {
    {"arm7tdmi", CoreKind::Arm7, 0x3F0F0F0F, 4, 4, false},
    {"arm926ej-s", CoreKind::Arm9, 0x0792603F, 4, 5, false},
    {"arm1136", CoreKind::Arm11, 0x07B36F0F, 5, 5, false},
    {"cortex-m0", CoreKind::CortexM0, 0x0BB11477, 4, 0, true},
    {"cortex-m3", CoreKind::CortexM3, 0x3BA00477, 4, 0, true},
    {"coldfire", CoreKind::ColdFire, 0x1C00001D, 4, 0, false},
};

constexpr uint32_t kPage = 0x1000;

}  // namespace

int deviceFamily(CoreKind kind) {
  switch (kind) {
    case CoreKind::Arm7: return 7;
    case CoreKind::Arm9: return 9;
    case CoreKind::Arm11: return 11;
    case CoreKind::CortexM0: return 6;
    case CoreKind::CortexM3: return 3;
    case CoreKind::ColdFire: return 2;
  }
  return -1;
}

std::optional<BoardSpec> parseBoard(const std::string& text, std::string& error) {
  try {
    json j = json::parse(text);
    BoardSpec b;
    b.name = j.value("name", "");
    b.coreName = j.at("core").get<std::string>();
    const CoreInfo* info = nullptr;
    for (const auto& c : kCores)
      if (b.coreName == c.name) info = &c;
    if (!info) throw std::runtime_error("unknown core \"" + b.coreName + "\"");
    b.core = info->kind;
    std::string endian = j.value("endian", "little");
    if (endian != "little" && endian != "big") throw std::runtime_error("\"endian\" must be little or big");
    b.bigEndian = endian == "big" || b.core == CoreKind::ColdFire;
    if (b.bigEndian && (b.core == CoreKind::CortexM0 || b.core == CoreKind::CortexM3))
      throw std::runtime_error("Cortex-M cores are little endian here");
    b.highVectors = j.value("highVectors", false);
    b.swd = info->swd;
    b.cpuClockHz = static_cast<uint32_t>(number(j, "cpuClockHz", 48000000));
    b.voltageMv = static_cast<uint32_t>(number(j, "voltageMv", 3300));
    if (j.contains("jtag")) {
      for (const auto& d : j.at("jtag")) {
        JtagDeviceSpec dev;
        dev.name = d.value("name", "");
        dev.core = d.value("core", false);
        dev.id = static_cast<uint32_t>(number(d, "id", dev.core ? info->id : 0));
        dev.irLen = static_cast<int>(number(d, "irLen", dev.core ? static_cast<uint64_t>(info->irLen) : 4));
        if (dev.irLen < 2 || dev.irLen > 32) throw std::runtime_error("\"irLen\" must be 2 to 32");
        dev.scanSelectLen = dev.core ? info->scanSelect : 0;
        dev.idcodeInstruction = static_cast<uint32_t>(number(d, "idcode", dev.irLen == 4 ? 0xE : 0x1E));
        if (d.contains("registers")) {
          for (const auto& r : d.at("registers"))
            dev.registers.push_back({static_cast<uint32_t>(number(r, "instruction", 0)),
                                     static_cast<int>(number(r, "length", 32)), number(r, "capture", 0)});
        }
        b.chain.push_back(std::move(dev));
      }
    } else {
      b.chain.push_back({info->name, info->id, info->irLen, true, info->scanSelect, info->irLen == 4 ? 0xEu : 0x1Eu, {}});
    }
    if (std::count_if(b.chain.begin(), b.chain.end(), [](auto& d) { return d.core; }) != 1)
      throw std::runtime_error("the JTAG chain must hold exactly one core");
    for (const auto& m : j.at("memory")) {
      RegionSpec r;
      r.name = m.at("name").get<std::string>();
      r.kind = m.value("kind", "ram");
      r.base = static_cast<uint32_t>(number(m, "base", 0));
      r.size = static_cast<uint32_t>(number(m, "size", 0));
      r.persist = m.value("persist", false);
      if (r.kind != "ram" && r.kind != "rom" && r.kind != "registers")
        throw std::runtime_error("region \"" + r.name + "\": kind must be ram, rom or registers");
      if (r.size == 0 || r.base % kPage || r.size % kPage)
        throw std::runtime_error("region \"" + r.name + "\": base and size must be multiples of 4 KB");
      if (m.contains("registers")) {
        for (const auto& reg : m.at("registers"))
          r.registers.push_back({static_cast<uint32_t>(number(reg, "offset", 0)),
                                 static_cast<uint32_t>(number(reg, "reset", 0)), reg.value("readOnly", false)});
      }
      b.memory.push_back(std::move(r));
    }
    return b;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

std::optional<BoardSpec> loadBoardFile(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "Could not open board file [" + file.string() + "]";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto b = parseBoard(ss.str(), error);
  if (!b) error = "Board file [" + file.string() + "]: " + error;
  return b;
}

// Memory of a RAM or ROM region: anonymous, or a shared mapping of a state file.
struct Board::Mapped {
  RegionSpec spec;
  uint8_t* host = nullptr;
  uint32_t limit = 0;  // bytes that answer (fault injection)
  ~Mapped() {
    if (host) munmap(host, spec.size);
  }
};

// A block of plain registers with reset values.
struct Board::Peripheral {
  RegionSpec spec;
  std::vector<uint32_t> words;
  std::mutex mu;
  void reset() {
    std::lock_guard lk(mu);
    words.assign(spec.size / 4, 0);
    for (const auto& r : spec.registers)
      if (r.offset / 4 < words.size()) words[r.offset / 4] = r.reset;
  }
  bool readOnly(uint32_t offset) const {
    return std::any_of(spec.registers.begin(), spec.registers.end(),
                       [&](const RegisterSpec& r) { return r.readOnly && r.offset / 4 == offset / 4; });
  }
  uint32_t read(uint32_t offset, unsigned size) {
    std::lock_guard lk(mu);
    uint32_t w = words[offset / 4];
    unsigned shift = (offset % 4) * 8;
    uint32_t mask = size >= 4 ? 0xFFFFFFFFu : ((1u << (size * 8)) - 1);
    return (w >> shift) & mask;
  }
  void write(uint32_t offset, unsigned size, uint32_t value) {
    if (readOnly(offset)) return;
    std::lock_guard lk(mu);
    uint32_t& w = words[offset / 4];
    unsigned shift = (offset % 4) * 8;
    uint32_t mask = size >= 4 ? 0xFFFFFFFFu : ((1u << (size * 8)) - 1);
    w = (w & ~(mask << shift)) | ((value & mask) << shift);
  }
};

Board::Board(const BoardSpec& spec) : spec_(spec) {}
Board::~Board() { core_.reset(); }

std::unique_ptr<Board> Board::create(const BoardSpec& spec, const std::filesystem::path& stateDir,
                                     std::string& error) {
  std::unique_ptr<Board> b(new Board(spec));
  switch (spec.core) {
    case CoreKind::Arm7:
    case CoreKind::Arm9:
    case CoreKind::Arm11: b->core_ = std::make_unique<ArmCore>(spec.core, spec.bigEndian, spec.highVectors); break;
    case CoreKind::CortexM0:
    case CoreKind::CortexM3: b->core_ = std::make_unique<CortexMCore>(spec.core); break;
    case CoreKind::ColdFire: b->core_ = std::make_unique<ColdFireCore>(); break;
  }
  if (!b->core_ || !b->core_->ok()) {
    error = "Could not create the " + spec.coreName + " core";
    return nullptr;
  }
  b->jtag_.setDevices(spec.chain);
  for (const auto& r : spec.memory) {
    if (r.kind == "registers") {
      auto p = std::make_unique<Peripheral>();
      p->spec = r;
      p->reset();
      if (!b->core_->mapMmio(r.base, r.size, &Board::mmioRead, &Board::mmioWrite, p.get())) {
        error = "Could not map region \"" + r.name + "\"";
        return nullptr;
      }
      b->peripherals_.push_back(std::move(p));
      continue;
    }
    auto m = std::make_unique<Mapped>();
    m->spec = r;
    m->limit = r.size;
    void* mem = MAP_FAILED;
    if (r.persist) {
      std::error_code ec;
      std::filesystem::create_directories(stateDir, ec);
      auto file = stateDir / (r.name + ".bin");
      bool fresh = !std::filesystem::exists(file);
      int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0 && ::ftruncate(fd, r.size) == 0)
        mem = mmap(nullptr, r.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (fd >= 0) ::close(fd);
      if (mem != MAP_FAILED && fresh) std::memset(mem, 0xFF, r.size);  // erased state
    } else {
      mem = mmap(nullptr, r.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (mem == MAP_FAILED) {
      error = "Could not allocate region \"" + r.name + "\"";
      return nullptr;
    }
    m->host = static_cast<uint8_t*>(mem);
    if (!b->core_->mapMemory({r.base, r.size, m->host, r.kind == "ram"})) {
      error = "Could not map region \"" + r.name + "\" (overlap?)";
      return nullptr;
    }
    b->mapped_.push_back(std::move(m));
  }
  b->core_->reset(true);
  return b;
}

Board::Peripheral* Board::peripheralAt(uint32_t addr) {
  for (auto& p : peripherals_)
    if (addr >= p->spec.base && addr - p->spec.base < p->spec.size) return p.get();
  return nullptr;
}

uint64_t Board::mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
  return static_cast<Peripheral*>(user)->read(static_cast<uint32_t>(offset), size);
}

void Board::mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
  static_cast<Peripheral*>(user)->write(static_cast<uint32_t>(offset), size, static_cast<uint32_t>(value));
}

bool Board::read(uint32_t addr, uint8_t* out, uint32_t n) {
  for (auto& m : mapped_) {
    if (addr >= m->spec.base && addr - m->spec.base < m->spec.size) {
      uint32_t off = addr - m->spec.base;
      if (n > m->limit || off > m->limit - n) return false;
      return core_->readMemory(addr, out, n);
    }
  }
  if (Peripheral* p = peripheralAt(addr)) {
    uint32_t off = addr - p->spec.base;
    if (n > p->spec.size - off) return false;
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(p->read(off + i, 1));
    if (n == 4 && off % 4 == 0) {  // one word access, in the board's byte order
      uint32_t w = p->read(off, 4);
      for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(w >> (spec_.bigEndian ? 8 * (3 - i) : 8 * i));
    }
    return true;
  }
  return false;
}

bool Board::write(uint32_t addr, const uint8_t* in, uint32_t n) {
  for (auto& m : mapped_) {
    if (addr >= m->spec.base && addr - m->spec.base < m->spec.size) {
      uint32_t off = addr - m->spec.base;
      if (n > m->limit || off > m->limit - n) return false;
      return core_->writeMemory(addr, in, n);
    }
  }
  if (Peripheral* p = peripheralAt(addr)) {
    uint32_t off = addr - p->spec.base;
    if (n > p->spec.size - off) return false;
    if (n == 4 && off % 4 == 0) {
      uint32_t w = 0;
      for (int i = 0; i < 4; ++i) w |= uint32_t{in[i]} << (spec_.bigEndian ? 8 * (3 - i) : 8 * i);
      p->write(off, 4, w);
    } else {
      for (uint32_t i = 0; i < n; ++i) p->write(off + i, 1, in[i]);
    }
    return true;
  }
  return false;
}

void Board::resetPeripherals() {
  for (auto& p : peripherals_) p->reset();
  jtag_.reset();
}

bool Board::limitRegion(const std::string& name, uint32_t bytes) {
  for (auto& m : mapped_) {
    if (m->spec.name == name) {
      m->limit = std::min(bytes, m->spec.size);
      uint32_t keep = (m->limit + kPage - 1) / kPage * kPage;
      if (keep < m->spec.size)
        core_->parked([&] { return uc_mem_unmap(core_->engine(), m->spec.base + keep, m->spec.size - keep); });
      return true;
    }
  }
  return false;
}

int Board::execCommand(const std::string&, const std::string&, std::string&) { return kUnknownCommand; }

}  // namespace ventrix::sim
