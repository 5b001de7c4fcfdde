// AMD command set over the probe, one bus cycle per call. Reset is 0xF0 at
// the bank base; unlock is 0xAA and 0x55 at the two unlock addresses.
#include "CfiBus.h"
#include "CfiHandlers.h"

#include "platform/Text.h"

namespace {

// A configuration code outside a handler's list makes it return 1 without touching the bus.
// Identify serves this longer list; the other handlers serve kCodes.
constexpr std::initializer_list<uint32_t> kIdentifyCodes = {110800, 111600,  111601,  111610,  111611,  121600,
                                                            121601, 1610800, 1611600, 1611601, 1621600, 1621601};
constexpr std::initializer_list<uint32_t> kCodes = {110800,  111600,  111601,  121600,  121601,
                                                    1610800, 1611600, 1611601, 1621600, 1621601};
// Status polls of one unit program before it counts as timed out.
constexpr int kProgramPolls = 200;

void Reset(const CfiBus& bus)
{
    bus.write(bus.target.base, bus.command(0xF0));
}

void Unlock(const CfiBus& bus)
{
    bus.write(bus.unlock1(), bus.command(0xAA));
    bus.write(bus.unlock2(), bus.command(0x55));
}

// This lead-in is unlock, 0x80 at the first unlock address, then unlock again. The caller then
// writes the final command byte at its own address.
void EraseSetup(const CfiBus& bus)
{
    Unlock(bus);
    bus.write(bus.unlock1(), bus.command(0x80));
    Unlock(bus);
}

int Identify(FlashTarget& t, int chip, uint32_t& id)
{
    if (!CfiBus::Serves(t, kIdentifyCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Amd);
    // Commands go on the chosen chip's lane only, so on a two-chip bus the other half receives 0
    // and sees no sequence.
    auto write = [&bus, chip](uint32_t address, uint8_t c) { bus.write(address, bus.chipCommand(chip, c)); };
    write(t.base, 0xF0);
    write(bus.unlock1(), 0xAA);
    write(bus.unlock2(), 0x55);
    write(bus.unlock1(), 0x90);
    // readChip already returned only this chip's half, so the mask just trims it to one cycle: a
    // byte on x8, 16 bits otherwise.
    const uint32_t mask = bus.width() == 1 ? 0xFF : 0xFFFF;
    const uint32_t manufacturer = bus.readChip(chip, 0) & mask;
    // Chip offset 2 also on the x8 bus: its unlock addresses reach x8/x16
    // parts in byte mode, whose autoselect ignores A-1.
    const uint32_t device = bus.readChip(chip, 2) & mask;
    write(t.base, 0xF0);
    // The manufacturer goes in the high 16 bits: 0x12 and 0x3456 give 0x00123456.
    id = manufacturer << 16 | device;
    return 0;
}

int EraseSector(FlashTarget& t, uint32_t sectorAddr, int sectorIndex, uint32_t timeoutMs)
{
    if (!CfiBus::Serves(t, kCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Amd);
    Reset(bus);
    EraseSetup(bus);
    bus.write(sectorAddr, bus.command(0x30));
    // waitToggle gives 0 only on a time-out; a cancel (-1) ends the wait silently. Either way the
    // final Reset runs and the handler returns 0, so failures live only in the report.
    if (bus.waitToggle(sectorAddr, timeoutMs) == 0) {
        t.report->error(TEXT_Printf("Timeout while erasing sector %d @ address 0x%.8X", sectorIndex,
                                    static_cast<unsigned>(sectorAddr)));
    }
    Reset(bus);
    return 0;
}

int EraseChip(FlashTarget& t, uint32_t timeoutMs)
{
    if (!CfiBus::Serves(t, kCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Amd);
    Reset(bus);
    EraseSetup(bus);
    bus.write(bus.unlock1(), bus.command(0x10));
    if (bus.waitToggle(t.base, timeoutMs) == 0) {
        t.report->error("Timeout while erasing chip");
    }
    Reset(bus);
    return 0;
}

// One x8 byte or x16 halfword, with the poll limit and the width's texts.
void ProgramUnit(const CfiBus& bus, uint32_t address, uint32_t data)
{
    Reset(bus);
    Unlock(bus);
    bus.write(bus.unlock1(), bus.command(0xA0));
    bus.write(address, data);
    const bool x8 = bus.width() == 1;
    // The unit counts as programmed once two successive reads agree, tried at most kProgramPolls
    // times with no clock. The last read is then the value compared with data.
    uint32_t previous = bus.read(address);
    bool done = false;
    for (int poll = 0; poll < kProgramPolls && !done; ++poll) {
        const uint32_t value = bus.read(address);
        done = value == previous;
        previous = value;
    }
    if (!done) {
        bus.target.report->error(
            TEXT_Printf(x8 ? "Programming timed out @ addr 0x%.8X" : "Programming time out @ addr 0x%.8X",
                        static_cast<unsigned>(address)));
    } else if (previous != data) {
        bus.target.report->error(TEXT_Printf(x8 ? "Programming failed @ addr 0x%.8X (Found: 0x%.2X, Expected: 0x%.2X)"
                                                : "Programming failed @ addr 0x%.8X (Found: 0x%.4X, Expected: 0x%.4X)",
                                             static_cast<unsigned>(address), static_cast<unsigned>(previous),
                                             static_cast<unsigned>(data)));
    }
    Reset(bus);
}

int ProgramWord(FlashTarget& t, uint32_t address, uint32_t value)
{
    if (!CfiBus::Serves(t, kCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Amd);
    switch (bus.width()) {
    case 1:
        // Bytes go lowest first: 0x11223344 writes 0x44 at address, then 0x33, 0x22 and 0x11 at +1
        // to +3. The loop stops after any reported error.
        for (uint32_t i = 0; i < 4 && !t.report->hasError(); ++i) {
            ProgramUnit(bus, address + i, value >> (8 * i) & 0xFF);
        }
        break;
    case 2: {
        // The halfword order follows the target's byte order. 0x11223344 programs 0x1122 then
        // 0x3344 when big-endian, and 0x3344 then 0x1122 otherwise.
        const uint32_t first = bus.bigEndian() ? value >> 16 : value & 0xFFFF;
        const uint32_t second = bus.bigEndian() ? value & 0xFFFF : value >> 16;
        ProgramUnit(bus, address, first);
        if (!t.report->hasError()) {
            ProgramUnit(bus, address + 2, second);
        }
        break;
    }
    // On width 4, one 32-bit cycle programs both chips. Its toggle wait has no deadline, so only
    // two equal reads or a cancel end it, and its result is not checked.
    default:
        Reset(bus);
        Unlock(bus);
        bus.write(bus.unlock1(), bus.command(0xA0));
        bus.write(address, value);
        bus.waitToggle(address, 0);
        Reset(bus);
        break;
    }
    return 0;
}

// Reset, the lead-in, the command at the sector, reset.
int SectorCommand(FlashTarget& t, uint32_t sectorAddr, uint8_t command, bool eraseSetup)
{
    if (!CfiBus::Serves(t, kCodes)) {
        return 1;
    }
    const CfiBus bus(t, CfiBus::CommandSet::Amd);
    Reset(bus);
    // With eraseSetup the five-cycle EraseSetup lead-in precedes the command; without it only one
    // 0xAA at the first unlock address does.
    if (eraseSetup) {
        EraseSetup(bus);
    } else {
        bus.write(bus.unlock1(), bus.command(0xAA));
    }
    bus.write(sectorAddr, bus.command(command));
    Reset(bus);
    return 0;
}

int SoftLock(FlashTarget& t, uint32_t sectorAddr, int)
{
    return SectorCommand(t, sectorAddr, 0x40, true);
}

int SoftUnlock(FlashTarget& t, uint32_t sectorAddr, int)
{
    return SectorCommand(t, sectorAddr, 0x70, false);
}

int HardLock(FlashTarget& t, uint32_t sectorAddr, int)
{
    return SectorCommand(t, sectorAddr, 0x60, true);
}

}  // namespace

const FlashHandlers kAmdHandlers = {
    .Identify = Identify,
    .EraseSector = EraseSector,
    .EraseChip = EraseChip,
    .ProgramWord = ProgramWord,
    .SoftLock = SoftLock,
    .SoftUnlock = SoftUnlock,
    .HardLock = HardLock,
};
