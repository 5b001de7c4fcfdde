/*
 * Turns a JSON board description into a simulated board: a CPU core with RAM and ROM regions, and
 * bus devices placed in page-aligned MMIO windows. parseBoard validates the text into a BoardSpec.
 * create then builds the core, maps memory, creates devices, groups devices that share pages into
 * windows, wires interrupts, and only then attaches the board to the core and resets it. At run
 * time the engine calls mmioRead and mmioWrite with a Window as user data, and device time follows
 * the core's cycles through the board's clock. Probe reads and writes use the core's memory for
 * RAM and ROM, park the core while touching devices, and otherwise fall back to the core's own
 * address space.
 */
#include "Board.h"

#include "core/ArmCore.h"
#include "core/ColdFireCore.h"
#include "core/CortexMCore.h"
#include "devices/BusDeviceFactory.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ventrix::sim {
namespace {

using nlohmann::json;

// Accepts JSON integers, strings in any C base form ("0x1000" gives 4096, "010" gives 8) and
// booleans as 0 or 1; a missing key yields fallback. Other types, and strings stoull rejects,
// throw and become parseBoard's error text.
uint64_t number(const json& j, const char* key, uint64_t fallback)
{
    if (!j.contains(key))
        return fallback;
    const json& v = j.at(key);
    if (v.is_number_unsigned() || v.is_number_integer())
        return v.get<uint64_t>();
    if (v.is_string())
        return std::stoull(v.get<std::string>(), nullptr, 0);
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    throw std::runtime_error(std::string("\"") + key + "\" must be a number");
}

// Per-core defaults: the JTAG id and IR length for the core's chain entry, the scan chain select
// length, and whether the core is reached over SWD.
struct CoreInfo {
    const char* name;
    CoreKind kind;
    uint32_t id;
    int irLen;
    int scanSelect;
    bool swd;
};
// Looked up by exact, case-sensitive match on the "core" value.
constexpr CoreInfo kCores[] = {
    {"arm7tdmi", CoreKind::Arm7, 0x3F0F0F0F, 4, 4, false},
    {"arm926ej-s", CoreKind::Arm9, 0x0792603F, 4, 5, false},
    {"arm1136", CoreKind::Arm11, 0x07B36F0F, 5, 5, false},
    {"cortex-m0", CoreKind::CortexM0, 0x0BB11477, 4, 0, true},
    {"cortex-m3", CoreKind::CortexM3, 0x3BA00477, 4, 0, true},
    {"coldfire", CoreKind::ColdFire, 0x1C00001D, 4, 0, false},
};

// Granule for RAM, ROM and engine MMIO windows; devices only need 256-byte alignment and may share
// a page.
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kDeviceGranule = 0x100;
constexpr uint64_t kNsPerSecond = 1'000'000'000;

// What a probe request costs on the virtual clock: about as long as one over USB takes.
constexpr uint64_t kProbeAccessNs = 100'000;

// Reads of a device that is busy, with no write in between, after which the
// core counts as polling it: its time moves on to the device's next change.
// A status poll is two reads (toggle bits), so this is the second round.
constexpr unsigned kReadsBeforeWaiting = 4;

// The longest wait one such read stands for. Busy times are microseconds to
// seconds, which a polling core passes in a few ten thousand reads at most,
// while a device that takes hours (slowed down on purpose) keeps the core
// polling on the host's clock as well, so that the host's run time-out ends
// it as on a board.
constexpr uint64_t kLongestPollWaitNs = 100'000;

uint32_t byteSwap(uint32_t v, unsigned bytes)
{
    // Widths 4 and 2 are swapped; any other width passes through unchanged.
    return bytes == 4 ? __builtin_bswap32(v) : bytes == 2 ? __builtin_bswap16(static_cast<uint16_t>(v)) : v;
}

}  // namespace

std::optional<BoardSpec> parseBoard(const std::string& text, std::string& error)
{
    // Every JSON access error and validation failure throws, and the catch at the end turns it
    // into error text and nullopt.
    try {
        json j = json::parse(text);
        BoardSpec b;
        b.name = j.value("name", "");
        b.coreName = j.at("core").get<std::string>();
        const CoreInfo* info = nullptr;
        for (const auto& c : kCores)
            if (b.coreName == c.name)
                info = &c;
        if (!info)
            throw std::runtime_error("unknown core \"" + b.coreName + "\"");
        b.core = info->kind;
        std::string endian = j.value("endian", "little");
        if (endian != "little" && endian != "big")
            throw std::runtime_error("\"endian\" must be little or big");
        // ColdFire is big endian whatever "endian" says, while Cortex-M combined with big endian
        // is rejected.
        b.bigEndian = endian == "big" || b.core == CoreKind::ColdFire;
        if (b.bigEndian && (b.core == CoreKind::CortexM0 || b.core == CoreKind::CortexM3))
            throw std::runtime_error("Cortex-M cores are little endian here");
        b.highVectors = j.value("highVectors", false);
        b.swd = info->swd;
        b.cpuClockHz = static_cast<uint32_t>(number(j, "cpuClockHz", 48000000));
        if (b.cpuClockHz == 0)
            throw std::runtime_error("\"cpuClockHz\" must not be 0");
        const bool cortexM3 = b.core == CoreKind::CortexM3;
        // These keys are accepted only for a Cortex-M3; when absent, 0 is passed on to the core.
        if ((j.contains("interruptLines") || j.contains("priorityBits")) && !cortexM3)
            throw std::runtime_error("\"interruptLines\" and \"priorityBits\" belong to a Cortex-M3");
        b.cortexM.interruptLines = static_cast<unsigned>(number(j, "interruptLines", 0));
        b.cortexM.priorityBits = static_cast<unsigned>(number(j, "priorityBits", 0));
        // A given interruptLines must be 1 to 240, while an absent one stays 0.
        if (b.cortexM.interruptLines > 240 || (j.contains("interruptLines") && b.cortexM.interruptLines == 0))
            throw std::runtime_error("\"interruptLines\" must be 1 to 240");
        if (j.contains("priorityBits") && (b.cortexM.priorityBits < 3 || b.cortexM.priorityBits > 8))
            throw std::runtime_error("\"priorityBits\" must be 3 to 8");
        b.voltageMv = static_cast<uint32_t>(number(j, "voltageMv", 3300));
        if (j.contains("jtag")) {
            for (const auto& d : j.at("jtag")) {
                JtagDeviceSpec dev;
                dev.name = d.value("name", "");
                dev.core = d.value("core", false);
                // The core's entry defaults to the kCores id and IR length; other devices default
                // to id 0 and a 4-bit IR.
                dev.id = static_cast<uint32_t>(number(d, "id", dev.core ? info->id : 0));
                dev.irLen = static_cast<int>(number(d, "irLen", dev.core ? static_cast<uint64_t>(info->irLen) : 4));
                if (dev.irLen < 2 || dev.irLen > 32)
                    throw std::runtime_error("\"irLen\" must be 2 to 32");
                dev.scanSelectLen = dev.core ? info->scanSelect : 0;
                // The default IDCODE instruction depends only on whether the IR is 4 bits long.
                dev.idcodeInstruction = static_cast<uint32_t>(number(d, "idcode", dev.irLen == 4 ? 0xE : 0x1E));
                if (d.contains("registers")) {
                    for (const auto& r : d.at("registers"))
                        dev.registers.push_back({static_cast<uint32_t>(number(r, "instruction", 0)),
                                                 static_cast<int>(number(r, "length", 32)), number(r, "capture", 0)});
                }
                b.chain.push_back(std::move(dev));
            }
        } else {
            // Without "jtag", the chain is the core alone, with its kCores defaults and no extra
            // registers.
            b.chain.push_back(
                {info->name, info->id, info->irLen, true, info->scanSelect, info->irLen == 4 ? 0xEu : 0x1Eu, {}});
        }
        // Exactly one entry may be marked as the core: a chain with no core or with two cores is
        // rejected.
        if (std::count_if(b.chain.begin(), b.chain.end(), [](auto& d) { return d.core; }) != 1)
            throw std::runtime_error("the JTAG chain must hold exactly one core");
        for (const auto& m : j.at("memory")) {
            RegionSpec r;
            r.name = m.at("name").get<std::string>();
            r.kind = m.value("kind", "ram");
            r.base = static_cast<uint32_t>(number(m, "base", 0));
            r.size = static_cast<uint32_t>(number(m, "size", 0));
            r.persist = m.value("persist", false);
            // Device kinds are those the device factory recognises; any other kind that is not ram
            // or rom is an error.
            const bool device = devices::isBusDeviceKind(r.kind);
            if (r.kind != "ram" && r.kind != "rom" && !device)
                throw std::runtime_error("region \"" + r.name + "\": unknown kind \"" + r.kind + "\"");
            // Devices may share a page; memory has pages of its own.
            const uint32_t granule = device ? kDeviceGranule : kPage;
            // RAM and ROM need a non-zero size and 4 KB alignment. Devices need 256-byte alignment
            // and may give size 0 to take the device's own size; for example, base 0x40000100 with
            // size 0x100 passes for a device but fails for RAM.
            if ((r.size == 0 && !device) || r.base % granule || r.size % granule)
                throw std::runtime_error("region \"" + r.name + "\": base and size must be multiples of "
                                         + (device ? "256 bytes" : "4 KB"));
            if (device)
                r.device = m.dump();
            b.memory.push_back(std::move(r));
        }
        return b;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<BoardSpec> loadBoardFile(const std::filesystem::path& file, std::string& error)
{
    std::ifstream in(file);
    if (!in) {
        error = "Could not open board file [" + file.string() + "]";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto b = parseBoard(ss.str(), error);
    if (!b)
        error = "Board file [" + file.string() + "]: " + error;
    return b;
}

// Backing memory of a region: anonymous, or a shared mapping of the region's
// file in the state folder (written through, so a killed simulator loses nothing).
struct Board::Store {
    uint8_t* host = nullptr;
    size_t size = 0;
    ~Store()
    {
        // For a file-backed region the data is already in the file, so unmapping loses nothing.
        if (host)
            munmap(host, size);
    }
};

// A RAM or ROM region.
struct Board::Mapped {
    RegionSpec spec;
    uint8_t* host = nullptr;
    // memoryTransfer takes offsets modulo this value.
    uint32_t fitted = 0;  // bytes of memory fitted: the region's addresses wrap onto them (fault injection)
};

// A bus device at a region.
struct Board::Device {
    RegionSpec spec;
    std::unique_ptr<devices::BusDevice> bus;
    // Handle returned by clock_.attach, passed back to catch this device up.
    size_t clock = 0;  // handle on the board's clock
};

// Engine pages mapped to devices: one device, or several smaller ones that
// share the pages. Addresses in between read 0 and ignore writes.
struct Board::Window {
    uint32_t base = 0, size = 0;
    std::vector<Device*> devices;
    Board* board = nullptr;
    // Reset by any write to the window and by any read of a device that reports no pending change.
    unsigned busyReads = 0;      // reads of a busy device since the last write
    std::vector<uint8_t> drive;  // what the device drives, for fetches while it is not in read-array mode
    // The device that fills the window alone and can be fetched from; null otherwise.
    Device* executable() const
    {
        // Only a single executable device that covers the window exactly qualifies; a 256-byte
        // device inside a 4 KB window does not.
        Device* d = devices.size() == 1 ? devices.front() : nullptr;
        return d && d->bus->executable() && d->spec.base == base && d->spec.size == size ? d : nullptr;
    }
    Device* at(uint32_t addr) const
    {
        // Linear search; an address in a gap returns null, so reads give 0 and writes are dropped.
        for (Device* d : devices)
            if (addr >= d->spec.base && addr - d->spec.base < d->spec.size)
                return d;
        return nullptr;
    }
};

// The core's interrupt request inputs as the devices see them.
class Board::CoreInputs final : public devices::InterruptInputs {
public:
    explicit CoreInputs(Core& core) : core_(core) {}
    unsigned interruptLines() const override { return core_.interruptLines(); }
    void setInterruptLine(unsigned line, bool asserted) override { core_.setInterruptLine(line, asserted); }

private:
    Core& core_;
};

// The clock is built with the per-request probe cost, and cycleTime_ converts between core cycles
// and nanoseconds at the core clock rate.
Board::Board(const BoardSpec& spec)
    : spec_(spec), clock_(kProbeAccessNs), cycleTime_(kNsPerSecond, spec.cpuClockHz),
      // The engine hands the ARM core's big-endian device values byte-swapped.
      mmioSwapped_(spec.bigEndian && spec.core != CoreKind::ColdFire)
{
    // Records base and size of every RAM region.
    for (const auto& r : spec.memory)
        if (r.kind == "ram")
            ram_.push_back({r.base, r.size});
}
Board::~Board()
{
    // The core holds host pointers into the stores and Window pointers, so it is destroyed first,
    // whatever the member order.
    core_.reset();
}

std::unique_ptr<Board> Board::create(const BoardSpec& spec, const std::filesystem::path& stateDir, std::string& error)
{
    std::unique_ptr<Board> b(new Board(spec));
    switch (spec.core) {
    case CoreKind::Arm7:
    case CoreKind::Arm9:
    case CoreKind::Arm11: b->core_ = std::make_unique<ArmCore>(spec.core, spec.bigEndian, spec.highVectors); break;
    case CoreKind::CortexM0:
    case CoreKind::CortexM3: b->core_ = std::make_unique<CortexMCore>(spec.core, spec.cortexM); break;
    case CoreKind::ColdFire: b->core_ = std::make_unique<ColdFireCore>(); break;
    }
    // An unrecognised kind leaves core_ null, which is reported like a core that failed to
    // initialise.
    if (!b->core_ || !b->core_->ok()) {
        error = "Could not create the " + spec.coreName + " core";
        return nullptr;
    }
    b->jtag_.setDevices(spec.chain);
    // The loop walks the board's own copy of the regions, because addDevice writes each device's
    // real size back into it.
    for (auto& r : b->spec_.memory) {
        if (!r.device.empty()) {
            if (!b->addDevice(r, stateDir, error))
                return nullptr;
            continue;
        }
        Store* store = b->openStore(stateDir, r, r.size);
        if (!store) {
            error = "Could not allocate region \"" + r.name + "\"";
            return nullptr;
        }
        auto m = std::make_unique<Mapped>();
        m->spec = r;
        m->fitted = r.size;
        m->host = store->host;
        // A ROM region is mapped read-only; a range that overlaps an earlier mapping fails.
        if (!b->core_->mapMemory({r.base, r.size, m->host, r.kind == "ram"})) {
            error = "Could not map region \"" + r.name + "\" (overlap?)";
            return nullptr;
        }
        b->mapped_.push_back(std::move(m));
    }
    // Windows can be formed only after all devices exist, because neighbours share pages;
    // interrupt wiring needs every controller to be in place.
    if (!b->mapDevices(error) || !b->wireInterrupts(error))
        return nullptr;
    // The core is attached to the board before its reset, so the reset can already reach the
    // board.
    b->core_->attachSystem(b.get());
    b->core_->reset(true);
    return b;
}

Board::Store* Board::openStore(const std::filesystem::path& stateDir, const RegionSpec& region, size_t bytes)
{
    void* mem = MAP_FAILED;
    if (region.persist) {
        std::error_code ec;
        // Errors here are ignored; a folder that cannot be created makes the open below fail.
        std::filesystem::create_directories(stateDir, ec);
        auto file = stateDir / (region.name + ".bin");
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct stat st {};
        // ftruncate sets the file to the requested size, cutting a longer file or extending a
        // shorter one.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
            mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            // Bytes beyond the old file length are set to 0xFF as erased memory. A new file of 0
            // bytes becomes all 0xFF; a 64 KB file behind a 128 KB region keeps its 64 KB and gets
            // 0xFF above them.
            const size_t kept = std::min(bytes, static_cast<size_t>(st.st_size));
            if (mem != MAP_FAILED)
                std::memset(static_cast<uint8_t*>(mem) + kept, 0xFF, bytes - kept);  // erased state
        }
        // The mapping stays valid after the descriptor is closed.
        if (fd >= 0)
            ::close(fd);
    } else {
        // Anonymous memory starts zero-filled.
        mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (mem == MAP_FAILED)
        return nullptr;
    auto store = std::make_unique<Store>();
    store->host = static_cast<uint8_t*>(mem);
    store->size = bytes;
    // The Store lives in its own heap object, so the returned pointer stays valid as stores_
    // grows.
    stores_.push_back(std::move(store));
    return stores_.back().get();
}

bool Board::addDevice(RegionSpec& region, const std::filesystem::path& stateDir, std::string& error)
{
    devices::BusDeviceContext context;
    context.endian = spec_.bigEndian ? devices::Endian::Big : devices::Endian::Little;
    // The device requests its backing memory through this callback. Memory that is not persisted
    // is filled with 0xFF so it starts erased, like a fresh file.
    context.store = [&](size_t bytes) -> std::span<uint8_t> {
        Store* s = openStore(stateDir, region, bytes);
        if (!s)
            return {};
        if (!region.persist)
            std::memset(s->host, 0xFF, bytes);
        return {s->host, bytes};
    };
    auto d = std::make_unique<Device>();
    d->bus = devices::createBusDevice(nlohmann::json::parse(region.device), context, error);
    if (!d->bus) {
        error = "region \"" + region.name + "\": " + error;
        return false;
    }
    // A size given in the board file must equal the device's own size; 0 means the device's size
    // is taken.
    if (region.size != 0 && region.size != d->bus->size()) {
        error = "region \"" + region.name + "\": \"size\" does not match the device's size";
        return false;
    }
    region.size = d->bus->size();
    if (region.size == 0 || region.size % kDeviceGranule) {
        error = "region \"" + region.name + "\": the device's size is no multiple of 256 bytes";
        return false;
    }
    d->spec = region;
    d->clock = clock_.attach(*d->bus);
    devices_.push_back(std::move(d));
    return true;
}

bool Board::mapDevices(std::string& error)
{
    std::vector<Device*> order;
    for (auto& d : devices_)
        order.push_back(d.get());
    // Sorting by base means an overlap always shows against the next device, so only neighbours
    // are compared.
    std::sort(order.begin(), order.end(), [](Device* a, Device* b) { return a->spec.base < b->spec.base; });
    for (size_t i = 0; i < order.size(); ++i) {
        Device* d = order[i];
        const uint64_t end = uint64_t{d->spec.base} + d->spec.size;
        if (i + 1 < order.size() && order[i + 1]->spec.base < end) {
            error = "regions \"" + d->spec.name + "\" and \"" + order[i + 1]->spec.name + "\" overlap";
            return false;
        }
        // The device's extent is rounded out to whole pages; a device at 0x40000100 of 0x100 bytes
        // gives pages 0x40000000 to 0x40001000.
        const uint32_t first = d->spec.base & ~(kPage - 1);
        const uint64_t last = (end + kPage - 1) & ~uint64_t{kPage - 1};
        // When the first page falls inside the previous window, that window grows to include the
        // device; a second device at 0x40000800 would join the window above.
        if (!windows_.empty() && first < uint64_t{windows_.back()->base} + windows_.back()->size) {
            Window& w = *windows_.back();  // shares a page with the device before it
            // max keeps the window's size when the new device lies wholly inside it.
            w.size = static_cast<uint32_t>(std::max<uint64_t>(uint64_t{w.base} + w.size, last) - w.base);
            w.devices.push_back(d);
            continue;
        }
        auto w = std::make_unique<Window>();
        w->base = first;
        w->size = static_cast<uint32_t>(last - first);
        w->devices.push_back(d);
        w->board = this;
        windows_.push_back(std::move(w));
    }
    for (auto& w : windows_) {
        // Each window becomes one engine MMIO range, with the Window as user data for the
        // callbacks.
        if (!core_->mapMmio(w->base, w->size, &Board::mmioRead, &Board::mmioWrite, w.get())) {
            error = "Could not map region \"" + w->devices.front()->spec.name + "\" (overlap?)";
            return false;
        }
    }
    return true;
}

// A device's "interrupt": {"controller": <an interrupt controller's region
// name, or "core">, "line": <input>} wires its request output; interrupt
// controllers drive the core's inputs themselves.
bool Board::wireInterrupts(std::string& error)
{
    coreInputs_ = std::make_unique<CoreInputs>(*core_);
    for (auto& d : devices_) {
        // connectProcessor accepts only a device that drives the core's inputs itself, and one
        // such controller at most is allowed.
        if (!d->bus->connectProcessor(*coreInputs_))
            continue;
        if (interruptController_) {
            error = "region \"" + d->spec.name + "\": the core has an interrupt controller already";
            return false;
        }
        interruptController_ = d->bus.get();
    }
    for (auto& d : devices_) {
        const auto entry = nlohmann::json::parse(d->spec.device);
        if (!entry.contains("interrupt"))
            continue;
        const std::string where = "region \"" + d->spec.name + "\": ";
        const auto& wire = entry.at("interrupt");
        if (!wire.is_object() || !wire.contains("controller") || !wire.at("controller").is_string()
            || !wire.contains("line")) {
            error = where + "\"interrupt\" needs a \"controller\" and a \"line\"";
            return false;
        }
        const std::string controller = wire.at("controller").get<std::string>();
        devices::InterruptInputs* inputs = nullptr;
        // The target is either the core itself or a device whose interruptInputs() is non-null;
        // any other name fails.
        if (controller == "core") {
            inputs = coreInputs_.get();
        } else {
            for (auto& c : devices_)
                if (c->spec.name == controller)
                    inputs = c->bus->interruptInputs();
        }
        if (!inputs) {
            error = where + "\"" + controller + "\" is no interrupt controller of this board";
            return false;
        }
        const uint64_t line = number(wire, "line", ~0ull);
        if (line >= inputs->interruptLines()) {
            error = where + "\"" + controller + "\" has no interrupt line " + std::to_string(line);
            return false;
        }
        // Fails for a device with no interrupt output.
        if (!d->bus->connectInterrupt(devices::InterruptLine(inputs, static_cast<unsigned>(line)))) {
            error = where + "the device requests no interrupts";
            return false;
        }
    }
    return true;
}

Board::Device* Board::deviceAt(uint32_t addr, uint32_t n)
{
    for (auto& d : devices_)
        if (addr >= d->spec.base && addr - d->spec.base < d->spec.size)
            return n <= d->spec.size - (addr - d->spec.base) ? d.get() : nullptr;
    return nullptr;
}

uint64_t Board::mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user)
{
    auto* w = static_cast<Window*>(user);
    Board& b = *w->board;
    // The core is notified before the access, then the device is brought up to the core's time so
    // the read sees its current state.
    b.core_->deviceAccess();
    const uint32_t addr = w->base + static_cast<uint32_t>(offset);
    Device* d = w->at(addr);
    if (d)
        b.clock_.catchUp(d->clock);
    const uint32_t v = d ? d->bus->read(addr - d->spec.base, size) : 0;
    const uint64_t change = d ? d->bus->nsUntilChange() : devices::BusDevice::kNever;
    // Consecutive reads of a busy device count as polling; from the fourth, each read lets the
    // core jump ahead by up to 100 µs or until the change, whichever is sooner. A device busy for
    // 2 ms is passed in about 20 such reads.
    w->busyReads = change == devices::BusDevice::kNever ? 0 : w->busyReads + 1;
    if (w->busyReads >= kReadsBeforeWaiting)
        b.core_->pollUntil(b.cycleTime_.inputFor(std::min(change, kLongestPollWaitNs)));
    // Values from a big-endian ARM board leave byte-swapped, to match what the engine hands over.
    return b.mmioSwapped_ ? byteSwap(v, size) : v;
}

void Board::mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
{
    auto* w = static_cast<Window*>(user);
    Board& b = *w->board;
    b.core_->deviceAccess();
    const uint32_t addr = w->base + static_cast<uint32_t>(offset);
    Device* d = w->at(addr);
    // Any write, including one into a gap, ends the polling count.
    w->busyReads = 0;
    if (!d)
        return;
    b.clock_.catchUp(d->clock);
    const uint32_t v = static_cast<uint32_t>(value);
    d->bus->write(addr - d->spec.base, size, b.mmioSwapped_ ? byteSwap(v, size) : v);
    // The write may start device activity, so the core's next device event is rescheduled.
    b.scheduleEvent(*d);
}

void Board::elapse(uint64_t cycles)
{
    clock_.advance(cycleTime_.convert(cycles));
}

void Board::settleDevices()
{
    clock_.catchUpAll();
}

uint64_t Board::cyclesUntilDeviceEvent()
{
    clock_.catchUpAll();
    uint64_t ns = devices::BusDevice::kNever;
    for (auto& d : devices_)
        ns = std::min(ns, d->bus->nsUntilEvent());
    // Returns the earliest event over all devices, in core cycles, or kNever when none is pending.
    return ns == devices::BusDevice::kNever ? kNever : cycleTime_.inputFor(ns);
}

void Board::scheduleEvent(const Device& d)
{
    // Only rescheduled when this device has an event pending.
    if (d.bus->nsUntilEvent() != devices::BusDevice::kNever)
        core_->scheduleDeviceEvent(cyclesUntilDeviceEvent());
}

void Board::resetDevices()
{
    clock_.catchUpAll();
    for (auto& d : devices_)
        d->bus->reset();
    // A reset can change what the windows show, such as a return to read-array mode, so the core
    // re-reads them.
    core_->refreshWindows();
}

bool Board::busRead(uint32_t addr, unsigned bytes, uint32_t& value)
{
    Device* d = deviceAt(addr, bytes);
    // Only device addresses are served, and the access must lie inside one device.
    if (!d)
        return false;
    core_->deviceAccess();
    clock_.catchUp(d->clock);
    value = d->bus->read(addr - d->spec.base, bytes);
    return true;
}

// The array while the device is in read-array mode. In any other state: what
// the device drives at each address, read word by word in address order as a
// fetching core would, good until that changes by itself or the core stores
// to it.
Board::WindowMemory Board::windowMemory(uint32_t addr)
{
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& w) { return addr >= w->base && addr - w->base < w->size; });
    // Only a window filled by a single executable device can be fetched from.
    Device* d = it == windows_.end() ? nullptr : (*it)->executable();
    if (!d)
        return {};
    clock_.catchUp(d->clock);
    // In read-array mode the array image itself is returned, with no expiry.
    if (const uint8_t* array = d->bus->arrayImage())
        return {array, false, kNever};
    Window& w = **it;
    w.drive.resize(w.size);
    // Reads the whole window word by word, as a fetching core would; for a 4 KB window that is
    // 1024 reads, each of which may advance the device. The bytes are stored in the board's
    // endianness.
    for (uint32_t at = 0; at < w.size; at += 4) {
        const uint32_t v = d->bus->read(at, 4);
        for (unsigned i = 0; i < 4; ++i)
            w.drive[at + i] = static_cast<uint8_t>(v >> 8 * (spec_.bigEndian ? 3 - i : i));
    }
    const uint64_t ns = d->bus->nsUntilChange();
    // The result is valid for the returned number of cycles, or for kNever when the device reports
    // no change ahead.
    return {w.drive.data(), true, ns == devices::BusDevice::kNever ? kNever : cycleTime_.inputFor(ns)};
}

int Board::acknowledgeInterrupt(unsigned level)
{
    clock_.catchUpAll();
    // Returns -1 when the board has no interrupt controller.
    return interruptController_ ? interruptController_->acknowledgeInterrupt(level) : -1;
}

void Board::deviceTransfer(Device& d, uint32_t offset, uint32_t n, const uint8_t* in, uint8_t* out)
{
    core_->parked([&] {  // the core's accesses to the device wait meanwhile
        // The probe request's cost is charged to the virtual clock before the device catches up.
        clock_.probeAccess();
        clock_.catchUp(d.clock);
        for (uint32_t done = 0; done < n;) {
            const uint32_t at = offset + done, left = n - done;
            // Each step uses the widest aligned access that fits. Offset 1 with 7 bytes steps 1, 2
            // and 4 bytes: at 1, then at 2 with 6 left, then at 4 with 4 left.
            const unsigned width = at % 4 == 0 && left >= 4 ? 4 : at % 2 == 0 && left >= 2 ? 2 : 1;
            // Maps buffer byte i to bit lanes by endianness; big endian with width 4 puts byte 0
            // in bits 24 to 31.
            auto lane = [&](unsigned i) { return 8 * (spec_.bigEndian ? width - 1 - i : i); };
            if (in) {
                uint32_t v = 0;
                for (unsigned i = 0; i < width; ++i)
                    v |= uint32_t{in[done + i]} << lane(i);
                d.bus->write(at, width, v);
                // Each written piece may start device activity or change what the windows show.
                scheduleEvent(d);
                core_->refreshWindows();
            } else {
                const uint32_t v = d.bus->read(at, width);
                for (unsigned i = 0; i < width; ++i)
                    out[done + i] = static_cast<uint8_t>(v >> lane(i));
            }
            done += width;
        }
        return 0;
    });
}

std::optional<bool> Board::memoryTransfer(uint32_t addr, uint32_t n,
                                          const std::function<bool(uint32_t at, uint32_t done, uint32_t bytes)>& piece)
{
    // A region that contains addr claims the whole transfer; without one, the result is nullopt
    // and the caller turns to devices.
    for (auto& m : mapped_) {
        if (addr >= m->spec.base && addr - m->spec.base < m->spec.size) {
            const uint32_t off = addr - m->spec.base;
            // The transfer must end within the region's decoded size.
            if (n > m->spec.size - off)
                return false;
            for (uint32_t done = 0; done < n;) {
                // Offsets wrap onto the fitted memory, split at its end. With a 64 KB region
                // fitted with 16 KB, offset 0x5000 lands at 0x1000.
                const uint32_t at = (off + done) % m->fitted, bytes = std::min(n - done, m->fitted - at);
                if (!piece(m->spec.base + at, done, bytes))
                    return false;
                done += bytes;
            }
            return true;
        }
    }
    return std::nullopt;
}

bool Board::read(uint32_t addr, uint8_t* out, uint32_t n)
{
    if (auto ok = memoryTransfer(addr, n, [&](uint32_t at, uint32_t done, uint32_t bytes) {
            return core_->readMemory(at, out + done, bytes);
        }))
        return *ok;
    Device* d = deviceAt(addr, n);
    if (d)
        deviceTransfer(*d, addr - d->spec.base, n, nullptr, out);
    // Succeeds when a device took the transfer; otherwise, including accesses that run past a
    // device's end, the core's own address space is tried.
    return d != nullptr || core_->readCoreSpace(addr, out, n);
}

bool Board::write(uint32_t addr, const uint8_t* in, uint32_t n)
{
    if (auto ok = memoryTransfer(addr, n, [&](uint32_t at, uint32_t done, uint32_t bytes) {
            return core_->writeMemory(at, in + done, bytes);
        }))
        return *ok;
    Device* d = deviceAt(addr, n);
    if (d)
        deviceTransfer(*d, addr - d->spec.base, n, in, nullptr);
    return d != nullptr || core_->writeCoreSpace(addr, in, n);
}

bool Board::readControlReg(uint32_t index, uint32_t& value)
{
    // When the core maps its control registers into memory, index is their address and the value
    // is assembled little endian.
    if (!core_->controlRegistersMapped())
        return core_->readControl(index, value);
    uint8_t b[4];
    if (!read(index, b, 4))
        return false;
    value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

bool Board::writeControlReg(uint32_t index, uint32_t value)
{
    if (!core_->controlRegistersMapped())
        return core_->writeControl(index, value);
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return write(index, b, 4);
}

void Board::resetPeripherals()
{
    // Devices are reset with the core parked, and the JTAG chain afterwards.
    core_->parked([&] {
        resetDevices();
        return 0;
    });
    jtag_.reset();
}

// Less memory fitted than the region decodes: the address lines above the
// fitted size are not decoded, so the region's addresses wrap onto it.
std::string Board::fitRegion(const std::string& name, uint32_t bytes)
{
    auto it = std::find_if(mapped_.begin(), mapped_.end(), [&](const auto& m) { return m->spec.name == name; });
    if (it == mapped_.end())
        return "Unknown region \"" + name + "\"";
    // The fitted size must be a non-zero multiple of 4 KB, capped at the region's size; an empty
    // string means success.
    if (bytes == 0 || bytes % kPage)
        return "The memory fitted must be a multiple of 4 KB";
    Mapped& m = **it;
    m.fitted = std::min(bytes, m.spec.size);
    core_->fitMemory(m.spec.base, m.fitted);
    return "";
}

int Board::execCommand(const std::string& name, const std::string& args, std::string& reply)
{
    // Expects "simfault <kind> <region> [args]". The kind is matched in lower case and the region
    // must name a device. A wrong command name or a missing word gives kUnknownCommand, and an
    // unknown device gives -1.
    if (name != "simfault")
        return kUnknownCommand;
    std::istringstream in(args);
    std::string kind, region;
    if (!(in >> kind >> region))
        return kUnknownCommand;
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](auto& d) { return d->spec.name == region; });
    if (it == devices_.end()) {
        reply = "No device \"" + region + "\" on this board";
        return -1;
    }
    std::string rest;
    // The rest of the line is passed on unparsed, including its leading space.
    std::getline(in, rest);
    return core_->parked([&] {
        // The device is brought up to the core's time before the command runs, with the core
        // parked.
        clock_.catchUp((*it)->clock);
        return (*it)->bus->execCommand(kind, rest, reply);
    });
}

}  // namespace ventrix::sim
