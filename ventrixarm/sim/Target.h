// What stands behind a simulated probe. The probe and its client sessions
// reach the target only through this interface, so a new kind of target (a
// board simulated here today; an emulator reached through its debug stub, for
// example) plugs in behind a probe without the probe, the wire protocol or
// any client changing. Operations answer false where the target lacks what
// they address; the probe turns that into the error its client expects.
#pragma once

#include "JtagChain.h"
#include "core/CoreTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ventrix::sim {

struct AddressRange {
    uint32_t base = 0;
    uint32_t size = 0;
};

class Target {
public:
    virtual ~Target() = default;

    // Facts: what the probe reports on connect and bases its limits on.
    virtual CoreKind coreKind() const = 0;
    virtual bool bigEndian() const = 0;
    virtual uint32_t cpuClockHz() const = 0;
    virtual uint32_t supplyMv() const = 0;  // the supply the probe measures at start
    virtual bool swd() const = 0;           // reachable through SWD as well as JTAG
    virtual int numRegs() const = 0;
    virtual std::string regName(int index) const = 0;
    // RAM the probe may use on its own: soft breakpoints need writable code memory.
    virtual const std::vector<AddressRange>& ramRegions() const = 0;

    // Memory as the probe sees it, which may differ from the core's view (ROM
    // is writable). False when any byte is unreachable.
    virtual bool read(uint32_t addr, uint8_t* out, uint32_t n) = 0;
    virtual bool write(uint32_t addr, const uint8_t* in, uint32_t n) = 0;

    // Core registers by probe index.
    virtual bool readReg(int index, uint32_t& value) = 0;
    virtual bool writeReg(int index, uint32_t value) = 0;

    // Run control. halt() is false when the core will not halt, which
    // setHaltRefused() injects to test how tools cope.
    virtual void go(const RunOptions& options) = 0;
    virtual bool halt() = 0;
    virtual bool step() = 0;
    virtual bool isHalted() = 0;
    virtual void reset(bool haltAfter) = 0;
    virtual void holdInReset(bool held) = 0;
    virtual void setHaltRefused(bool refuse) = 0;

    // Breakpoints and watchpoints the probe keeps itself, as triggers grouped
    // by a source name; setting a source replaces its earlier triggers.
    virtual void setFetchTriggers(const std::string& source, std::vector<FetchTrigger> triggers) = 0;
    virtual void setDataTriggers(const std::string& source, std::vector<DataTrigger> triggers) = 0;

    // Debug unit registers by number, passed through from the client's requests:
    // EmbeddedICE, the ColdFire debug module, control registers and CP15.
    virtual bool readIce(int index, uint32_t& value) = 0;
    virtual bool writeIce(int index, uint32_t value) = 0;
    virtual bool readDebugReg(uint32_t index, uint32_t& value) = 0;
    virtual bool writeDebugReg(uint32_t index, uint32_t value) = 0;
    virtual bool readControlReg(uint32_t index, uint32_t& value) = 0;
    virtual bool writeControlReg(uint32_t index, uint32_t value) = 0;
    virtual bool readCp15(int crn, int crm, int op1, int op2, uint32_t& value) = 0;
    virtual bool writeCp15(int crn, int crm, int op1, int op2, uint32_t value) = 0;

    // The JTAG chain as the probe's raw JTAG requests see it.
    virtual const std::vector<JtagDeviceSpec>& jtagDevices() const = 0;
    virtual int jtagCorePosition() const = 0;  // every target has its core in the chain
    virtual std::vector<uint8_t> jtagShift(const std::vector<uint8_t>& tms, const std::vector<uint8_t>& tdi, int n) = 0;

    // The RESET line's effect on everything but the core.
    virtual void resetPeripherals() = 0;

    // Fault injection and simulation commands. fitRegion fits only `bytes` of
    // memory into a named memory region, whose addresses then wrap onto them
    // (an error text, or "" when done). execCommand takes a lower-case
    // command name and its argument text: 0 and a reply, -1 and an error text,
    // or kUnknownCommand when the target does not know the command.
    virtual std::string fitRegion(const std::string& name, uint32_t bytes) = 0;
    static constexpr int kUnknownCommand = -2;
    virtual int execCommand(const std::string& name, const std::string& args, std::string& reply) = 0;
};

// The target a probe's description file names (a board file is the only kind
// today); its persistent state lives in stateDir. Null and an error text on failure.
std::unique_ptr<Target> openTarget(const std::filesystem::path& description, const std::filesystem::path& stateDir,
                                   std::string& error);

}  // namespace ventrix::sim
