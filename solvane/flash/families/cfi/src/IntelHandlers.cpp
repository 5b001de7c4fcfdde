// Intel command set over the probe. With two chips every command goes to
// both halves; "ready" is bit 7 in both, an error bit counts in either.
#include "CfiBus.h"
#include "CfiHandlers.h"
#include "ErrorTexts.h"

#include "platform/Text.h"

namespace {

// A code outside a handler's list makes it return 1 without touching the bus. Identify also serves
// the codes only kIdentifyCodes lists.
constexpr std::initializer_list<uint32_t> kIdentifyCodes = {211600, 211601, 221600, 221601, 1011600, 1021600};
constexpr std::initializer_list<uint32_t> kCodes = {211600, 221600, 1011600, 1021600};
// This is the deadline of the lock and unlock status polls.
constexpr uint32_t kLockTimeoutMs = 2500;

// These are the status bits of one chip's byte; Ready and Bits widen them to the two-chip word.
enum : uint32_t {
    kReady = 0x80,
    kEraseError = 0x20,
    kProgramError = 0x10,
    kLowVoltage = 0x08,
    kSuspended = 0x04,
    kLocked = 0x02,
};

bool Ready(const CfiBus& bus, uint32_t status)
{
    // With two chips both halves must show bit 7: 0x00800080 is ready, 0x00800000 is not.
    const uint32_t ready = bus.twoChips() ? kReady | kReady << 16 : kReady;
    return (status & ready) == ready;
}

// The status bits of either chip on one byte.
uint32_t Bits(uint32_t status)
{
    // The high chip is folded onto the low byte so either chip's error bit counts: 0x00A00080
    // gives 0xA0.
    return (status | status >> 16) & 0xFF;
}

std::string Details(uint32_t bits)
{
    return TEXT_Printf("%s%s%s", bits & kLowVoltage ? " - Low Programming Voltage Detected" : "",
                       bits & kSuspended ? " - Suspended" : "", bits & kLocked ? " - Block Lock-Bit Detected" : "");
}

int Identify(FlashTarget& t, int chip, uint32_t& id)
{
    if (!CfiBus::Serves(t, kIdentifyCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Intel);
    // Identification writes the command in both bytes of the chip's half.
    auto command = [&bus, chip](uint8_t c) {
        // Unlike command(), the byte fills both bytes of the chip's half and the other chip gets
        // 0xFFFF: chip 1 with 0x90 yields 0x9090FFFF.
        const uint32_t mine = c * 0x0101u;
        return !bus.twoChips() ? mine : chip == 0 ? 0xFFFF0000u | mine : mine << 16 | 0xFFFF;
    };
    bus.write(t.base, command(0xFF));
    bus.write(bus.chipAddr(0xAAAA), command(0x90));
    // The manufacturer is read at chip offset 0 and the device at offset 2. Both keep 16 bits and
    // are packed manufacturer-high after the closing 0xFF write.
    const uint32_t manufacturer = bus.readChip(chip, 0) & 0xFFFF;
    const uint32_t device = bus.readChip(chip, 2) & 0xFFFF;
    bus.write(t.base, command(0xFF));
    id = manufacturer << 16 | device;
    return 0;
}

int EraseSector(FlashTarget& t, uint32_t sectorAddr, int sectorIndex, uint32_t timeoutMs)
{
    if (!CfiBus::Serves(t, kCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Intel);
    bus.write(sectorAddr, bus.command(0x20));
    bus.write(sectorAddr, bus.command(0xD0));
    uint32_t status = 0;
    // status keeps the last read, so once waitFor answers 1 it holds the ready status whose error
    // bits are checked.
    const int done = bus.waitFor(sectorAddr, timeoutMs, [&](uint32_t value) {
        status = value;
        return Ready(bus, value);
    });
    if (done == 0) {
        t.report->error(TEXT_Printf("Timeout while erasing sector %d @ address 0x%.8X", sectorIndex,
                                    static_cast<unsigned>(sectorAddr)));
    }
    // 0xFF is written however the poll ended and before the error check, so a time-out or cancel
    // still leaves the sector back in read mode.
    bus.write(sectorAddr, bus.command(0xFF));
    if (done == 1 && (Bits(status) & kEraseError)) {
        t.report->error(TEXT_Printf("Could not erase Sector @ 0x%X %s", static_cast<unsigned>(sectorAddr),
                                    Details(Bits(status)).c_str()));
    }
    return 0;
}

void ProgramUnit(const CfiBus& bus, uint32_t address, uint32_t data)
{
    bus.write(address, bus.command(0x10));
    bus.write(address, data);
    uint32_t status = 0;
    // A timeout of 0 means no deadline, so only ready or a cancel end the wait. A cancel reports
    // nothing.
    const int done = bus.waitFor(address, 0, [&](uint32_t value) {
        status = value;
        return Ready(bus, value);
    });
    bus.write(address, bus.command(0xFF));
    if (done == 1 && (Bits(status) & kProgramError)) {
        bus.target.report->error(
            TEXT_Printf("Programming failed @ 0x%X %s", static_cast<unsigned>(address), Details(Bits(status)).c_str()));
    }
}

int ProgramWord(FlashTarget& t, uint32_t address, uint32_t value)
{
    if (!CfiBus::Serves(t, kCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Intel);
    // Two chips take the whole word in one cycle. Otherwise it is two halfword units, low half
    // first at address, and the second is skipped after an error.
    if (bus.twoChips()) {
        ProgramUnit(bus, address, value);
    } else {
        ProgramUnit(bus, address, value & 0xFFFF);
        if (!t.report->hasError()) {
            ProgramUnit(bus, address + 2, value >> 16);
        }
    }
    return 0;
}

int LockCommand(FlashTarget& t, uint32_t sectorAddr, int sectorIndex, uint8_t confirm, const char* timeoutText)
{
    if (!CfiBus::Serves(t, kCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Intel);
    bus.write(sectorAddr, bus.command(0x60));
    bus.write(sectorAddr, bus.command(confirm));
    // A time-out formats timeoutText with the sector index and address for its %d and %.8X. The
    // status error bits are not examined here.
    if (bus.waitFor(sectorAddr, kLockTimeoutMs, [&bus](uint32_t value) { return Ready(bus, value); }) == 0) {
        t.report->error(TEXT_Printf(timeoutText, sectorIndex, static_cast<unsigned>(sectorAddr)));
    }
    bus.write(sectorAddr, bus.command(0xFF));
    return 0;
}

int SoftLock(FlashTarget& t, uint32_t sectorAddr, int sectorIndex)
{
    return LockCommand(t, sectorAddr, sectorIndex, 0x01, "Timeout while soft locking sector %d @ address 0x%.8X");
}

int SoftUnlock(FlashTarget& t, uint32_t sectorAddr, int sectorIndex)
{
    return LockCommand(t, sectorAddr, sectorIndex, 0xD0, "Timeout while soft unlocking sector %d @ address 0x%.8X");
}

}  // namespace

const FlashHandlers kIntelHandlers = {
    .ErrorText = ERRTEXT_Intel,
    .Identify = Identify,
    .EraseSector = EraseSector,
    .ProgramWord = ProgramWord,
    .SoftLock = SoftLock,
    .SoftUnlock = SoftUnlock,
};
