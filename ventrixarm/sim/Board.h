// A simulated board: its description (board file), memory, peripherals,
// JTAG chain and core.
#pragma once

#include "JtagChain.h"
#include "Target.h"
#include "VirtualClock.h"
#include "core/Core.h"
#include "devices/TickRate.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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
    CortexMConfig cortexM;
    std::vector<JtagDeviceSpec> chain;
    std::vector<RegionSpec> memory;
};

// Parses a board file; returns nullopt and an error text on failure.
std::optional<BoardSpec> loadBoardFile(const std::filesystem::path& file, std::string& error);
std::optional<BoardSpec> parseBoard(const std::string& json, std::string& error);

class Board final : public Target, private CoreSystem {
public:
    // stateDir: where persistent regions live (created as needed).
    static std::unique_ptr<Board> create(const BoardSpec& spec, const std::filesystem::path& stateDir,
                                         std::string& error);
    ~Board() override;

    const BoardSpec& spec() const { return spec_; }
    VirtualClock& clock() { return clock_; }

    CoreKind coreKind() const override { return spec_.core; }
    bool bigEndian() const override { return spec_.bigEndian; }
    uint32_t cpuClockHz() const override { return spec_.cpuClockHz; }
    uint32_t supplyMv() const override { return spec_.voltageMv; }
    bool swd() const override { return spec_.swd; }
    int numRegs() const override { return core_->numRegs(); }
    std::string regName(int index) const override { return core_->regName(index); }
    const std::vector<AddressRange>& ramRegions() const override { return ram_; }

    // RAM, ROM and bus devices. A device access of 1, 2 or 4 aligned bytes is
    // one bus cycle of that width; longer ones are split into aligned words.
    bool read(uint32_t addr, uint8_t* out, uint32_t n) override;
    bool write(uint32_t addr, const uint8_t* in, uint32_t n) override;

    bool readReg(int index, uint32_t& value) override { return core_->readReg(index, value); }
    bool writeReg(int index, uint32_t value) override { return core_->writeReg(index, value); }

    void go(const RunOptions& options) override { core_->go(options); }
    bool halt() override { return core_->halt(); }
    bool step() override { return core_->step(); }
    bool isHalted() override { return core_->isHalted(); }
    void reset(bool haltAfter) override { core_->reset(haltAfter); }
    void holdInReset(bool held) override { core_->holdInReset(held); }
    void setHaltRefused(bool refuse) override { core_->setHaltRefused(refuse); }

    void setFetchTriggers(const std::string& source, std::vector<FetchTrigger> triggers) override
    {
        core_->setFetchTriggers(source, std::move(triggers));
    }
    void setDataTriggers(const std::string& source, std::vector<DataTrigger> triggers) override
    {
        core_->setDataTriggers(source, std::move(triggers));
    }

    bool readIce(int index, uint32_t& value) override { return core_->readIce(index, value); }
    bool writeIce(int index, uint32_t value) override { return core_->writeIce(index, value); }
    bool readDebugReg(uint32_t index, uint32_t& value) override { return core_->readDebugReg(index, value); }
    bool writeDebugReg(uint32_t index, uint32_t value) override { return core_->writeDebugReg(index, value); }
    // Memory-mapped control registers are little-endian words on the bus.
    bool readControlReg(uint32_t index, uint32_t& value) override;
    bool writeControlReg(uint32_t index, uint32_t value) override;
    bool readCp15(int crn, int crm, int op1, int op2, uint32_t& value) override
    {
        return core_->readCp15(crn, crm, op1, op2, value);
    }
    bool writeCp15(int crn, int crm, int op1, int op2, uint32_t value) override
    {
        return core_->writeCp15(crn, crm, op1, op2, value);
    }

    const std::vector<JtagDeviceSpec>& jtagDevices() const override { return jtag_.devices(); }
    int jtagCorePosition() const override { return jtag_.corePosition(); }
    std::vector<uint8_t> jtagShift(const std::vector<uint8_t>& tms, const std::vector<uint8_t>& tdi, int n) override
    {
        return jtag_.shift(tms, tdi, n);
    }

    void resetPeripherals() override;
    // RAM and ROM regions only.
    std::string fitRegion(const std::string& name, uint32_t bytes) override;
    // The commands of the board's devices: "simfault" with "<kind> <region> ..."
    // goes to the device of that region.
    int execCommand(const std::string& name, const std::string& args, std::string& reply) override;

private:
    Board(const BoardSpec& spec);
    struct Store;
    struct Mapped;
    struct Device;
    struct Window;
    class CoreInputs;
    static uint64_t mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user);
    static void mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);
    Store* openStore(const std::filesystem::path& stateDir, const RegionSpec& region, size_t bytes);
    bool addDevice(RegionSpec& region, const std::filesystem::path& stateDir, std::string& error);
    // Maps the devices, several to one engine page where they share it.
    bool mapDevices(std::string& error);
    // Wires the devices' interrupt requests as the board file says.
    bool wireInterrupts(std::string& error);
    Device* deviceAt(uint32_t addr, uint32_t n);
    // A probe transfer to RAM or ROM: `piece` per run of fitted memory
    // (address, bytes done before, bytes); nullopt outside them.
    std::optional<bool> memoryTransfer(uint32_t addr, uint32_t n,
                                       const std::function<bool(uint32_t at, uint32_t done, uint32_t bytes)>& piece);
    // A probe transfer to a device (from `in`) or from it (into `out`), split into bus cycles.
    void deviceTransfer(Device& d, uint32_t offset, uint32_t n, const uint8_t* in, uint8_t* out);
    // A device's next event, told to the core after something changed it.
    void scheduleEvent(const Device& d);

    // CoreSystem: the time, reset and interrupt acknowledge of the devices.
    void elapse(uint64_t cycles) override;
    void settleDevices() override;
    uint64_t cyclesUntilDeviceEvent() override;
    void resetDevices() override;
    int acknowledgeInterrupt(unsigned level) override;
    bool busRead(uint32_t addr, unsigned bytes, uint32_t& value) override;
    WindowMemory windowMemory(uint32_t addr) override;

    BoardSpec spec_;
    std::vector<AddressRange> ram_;
    std::unique_ptr<Core> core_;
    JtagChain jtag_;
    VirtualClock clock_;
    devices::TickRate cycleTime_;  // core cycles to nanoseconds
    bool mmioSwapped_ = false;     // the core hands device values byte-swapped
    std::vector<std::unique_ptr<Store>> stores_;
    std::vector<std::unique_ptr<Mapped>> mapped_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::unique_ptr<CoreInputs> coreInputs_;
    devices::BusDevice* interruptController_ = nullptr;  // the device that drives the core's interrupt inputs
};

}  // namespace ventrix::sim
