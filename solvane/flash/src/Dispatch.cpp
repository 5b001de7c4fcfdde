// The dispatch rules: which of RAMCode and the host-side handlers carries an
// operation, and the texts when neither can.
#include "flash/Dispatch.h"

#include "datafile/MemArea.h"
#include "flash/AlgoHandlers.h"
#include "flash/RamCode.h"
#include "platform/Text.h"
#include "project/FlashAlgo.h"
#include "target/Target.h"

#include <array>

namespace {

constexpr const char* kSupport = "\nPlease contact the Tavrin support team.";

// Gives the family's handler table for the configuration code, or a static all-empty table when
// none matches, so callers can test a single slot for null without testing the table first.
const FlashHandlers& HandlersOf(const FlashTarget& t)
{
    static constexpr FlashHandlers kNone = {};
    const FlashHandlers* handlers = FLASH_GetHandlersByCode(t.configCode);
    return handlers ? *handlers : kNone;
}

// Logs "<operation>: Unsupported flash type / bus width (<configCode>)." with the support line
// appended, and returns -1, the failure value of every dispatcher here.
int Unsupported(const FlashTarget& t, const char* operation)
{
    t.report->error(TEXT_Printf("%s: Unsupported flash type / bus width (%u).%s", operation, t.configCode, kSupport));
    return -1;
}

// Calls a handler slot; an empty slot or a non-zero result is unsupported.
template <typename Slot, typename... Args>
int Call(FlashTarget& t, Slot slot, const char* operation, Args&&... args)
{
    // An empty slot is never called, and a handler's own non-zero result is reported as the
    // generic unsupported text rather than a text of its own.
    if (slot == nullptr || slot(t, std::forward<Args>(args)...) != 0) {
        return Unsupported(t, operation);
    }
    // A handler that returned 0 still fails the call if an error reached the report meanwhile.
    return t.report->hasError() ? -1 : 0;
}

// RAMCode carries an operation only when the algorithm asks for it and the project allows use of
// target RAM.
bool UsesRamCode(const FlashTarget& t, bool flag)
{
    return flag && t.useRAM;
}

}  // namespace

uint32_t FLASH_ParamValue(const FlashTarget& t, int kind, uint32_t address)
{
    // Looked up for every kind; an address outside all sectors gives -1, which SectorIndex returns
    // as 0xFFFFFFFF, and a sector start of 0.
    const int index = t.sectorIndex(address);
    switch (static_cast<AlgoParam>(kind)) {
    case AlgoParam::FlashBase: return t.base;
    case AlgoParam::SectorIndex: return static_cast<uint32_t>(index);
    case AlgoParam::SectorStart: return t.sectorStart(address);
    case AlgoParam::ClockHz: return t.clock;
    // Each clock division adds 1 even on an exact quotient, so the result is never 0, even at
    // clock 0; e.g. 48,000,000 Hz gives 52,806 here and 48,001 for ClockKHz.
    case AlgoParam::ClockDiv909: return t.clock / 909 + 1;
    case AlgoParam::ClockDiv909090: return t.clock / 909090 + 1;
    case AlgoParam::ClockKHz: return t.clock / 1000 + 1;
    case AlgoParam::ClockDiv666666: return t.clock / 666666 + 1;
    case AlgoParam::Calculated: {
        const FlashHandlers& h = HandlersOf(t);
        // The family computes this value from the sector start and index; a family without
        // CalcParam gives 0.
        return h.CalcParam ? h.CalcParam(t, t.sectorStart(address), static_cast<uint32_t>(index)) : 0;
    }
    case AlgoParam::None: break;
    }
    // None and any number outside AlgoParam give 0.
    return 0;
}

int FLASH_Identify(FlashTarget& t, int chip, uint32_t& id)
{
    return Call(t, HandlersOf(t).Identify, "Identify", chip, id);
}

int FLASH_EraseSector(FlashTarget& t, int sectorIndex)
{
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(t.configCode);
    // Order of attempts: RAMCode when flagged, then the host EraseSector handler, then an implicit
    // erase by programming, else unsupported.
    if (algo && UsesRamCode(t, algo->ramCodeErasesSectors)) {
        return RAMCODE_EraseSector(t, sectorIndex);
    }
    const FlashHandlers& h = HandlersOf(t);
    // at throws std::out_of_range for an index outside the bank.
    const BankSector sector = t.sectors.at(static_cast<size_t>(sectorIndex));
    if (h.EraseSector && h.EraseSector(t, sector.addr, sectorIndex, t.timeouts.erase) == 0) {
        return t.report->hasError() ? -1 : 0;
    }
    // Reached both when the host handler is missing and when it returned non-zero.
    if (!algo || !algo->implicitErase) {
        return Unsupported(t, "Erase sector");
    }
    // Implicit erase needs RAMCode; with RAM use off this returns -1 without a text of its own.
    if (!t.useRAM || !RAMCODE_Prepare(t)) {
        return -1;
    }
    // Programming a page erases it: write 0xFF over at most one buffer.
    const std::vector<uint8_t> blank(std::min(sector.size, RAMCODE_GetPlan().size), 0xFF);
    // A sector larger than the buffer has only its first plan.size bytes rewritten here.
    return RAMCODE_ProgramChunk(t, sector.addr, blank);
}

int FLASH_EraseChip(FlashTarget& t)
{
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(t.configCode);
    // Unlike sector erase, there is no implicit-erase fallback: without RAMCode and a working
    // EraseChip handler the operation is unsupported.
    if (algo && UsesRamCode(t, algo->ramCodeErasesChip)) {
        return RAMCODE_EraseChip(t);
    }
    const FlashHandlers& h = HandlersOf(t);
    if (h.EraseChip == nullptr || h.EraseChip(t, t.timeouts.erase) != 0) {
        return Unsupported(t, "Erase chip");
    }
    return t.report->hasError() ? -1 : 0;
}

int FLASH_Program(FlashTarget& t, memarea& image)
{
    // A handler table is required even when RAMCode does the programming; useRAM alone then picks
    // fast or slow mode.
    if (FLASH_GetHandlersByCode(t.configCode) == nullptr) {
        return Unsupported(t, "Program");
    }
    return t.useRAM ? RAMCODE_Program(t, image) : FLASH_ProgramSlow(t, image);
}

int FLASH_ProgramSlow(FlashTarget& t, memarea& image)
{
    const FlashHandlers& h = HandlersOf(t);
    const bool bigEndian = ALGO_DecodeConfig(t.configCode).bigEndian;
    // The start is aligned down to a word but the end is not, so the last word may reach past
    // last. E.g. first 0x1002 and last 0x1009 give words 0x1000, 0x1004 and 0x1008, with a
    // progress total of 10.
    const uint32_t first = MEMAREA_GetFirstAddr(image) & ~3u;
    const uint32_t last = MEMAREA_GetLastAddr(image);
    t.report->progressTotal(last - first + 1);
    t.report->progressMessage("Programming in slow mode\n(Without use of RAM)");
    // A 64-bit address cannot wrap at 0xFFFFFFFF, which would keep a 32-bit loop from ever ending
    // when last is near the top.
    for (uint64_t address = first; address <= last; address += 4) {
        if (t.report->cancelled()) {
            t.report->error(TEXT_Printf("Programming canceled @ addr 0x%.8X", static_cast<uint32_t>(address)));
            return -1;
        }
        std::array<int, 4> bytes{};
        bool present = false;
        for (uint32_t i = 0; i < 4; ++i) {
            const int raw = MEMAREA_ReadByte(image, static_cast<uint32_t>(address + i));
            present = present || raw >= 0;
            // A negative read marks a byte the image lacks; it is sent as 0xFF inside a word that
            // has other bytes.
            bytes[i] = raw >= 0 ? raw & 0xFF : 0xFF;
        }
        if (!present) {
            // Words with no image byte are neither programmed nor counted in the progress.
            continue;
        }
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            // Bytes 12 34 56 78 give 0x78563412 on a little-endian core and 0x12345678 on a
            // big-endian one.
            value |= static_cast<uint32_t>(bytes[i]) << (bigEndian ? 24 - 8 * i : 8 * i);
        }
        // Checked per word, so a family without ProgramWord fails only at the first word that has
        // data.
        if (h.ProgramWord == nullptr || h.ProgramWord(t, static_cast<uint32_t>(address), value) != 0) {
            return Unsupported(t, "Program");
        }
        if (t.report->hasError()) {
            return -1;
        }
        t.report->progressAdvance(4);
    }
    return 0;
}

int FLASH_Lock(FlashTarget& t, int sectorIndex, bool hard)
{
    const FlashHandlers& h = HandlersOf(t);
    // hard picks HardLock over SoftLock; the handler gets the sector's address and index, and a
    // bad index throws from at.
    return Call(t, hard ? h.HardLock : h.SoftLock, "Lock sector", t.sectors.at(static_cast<size_t>(sectorIndex)).addr,
                sectorIndex);
}

int FLASH_Unlock(FlashTarget& t, int sectorIndex, bool hard)
{
    const FlashHandlers& h = HandlersOf(t);
    return Call(t, hard ? h.HardUnlock : h.SoftUnlock, "Unlock sector",
                t.sectors.at(static_cast<size_t>(sectorIndex)).addr, sectorIndex);
}

int FLASH_Secure(FlashTarget& t)
{
    return Call(t, HandlersOf(t).Secure, "Secure chip");
}

int FLASH_Unsecure(FlashTarget& t)
{
    return Call(t, HandlersOf(t).Unsecure, "Unsecure chip");
}

bool FLASH_CheckData(FlashTarget& t, memarea& image)
{
    const FlashHandlers& h = HandlersOf(t);
    // Without a CheckData handler every image passes.
    return h.CheckData == nullptr || h.CheckData(t, image);
}

bool FLASH_ConfirmErase(const FlashTarget& t)
{
    const FlashHandlers& h = HandlersOf(t);
    // This and the two confirmations below are granted when the family has no handler for them.
    return h.ConfirmErase == nullptr || h.ConfirmErase(t.configCode);
}

bool FLASH_ConfirmSecure(const FlashTarget& t)
{
    const FlashHandlers& h = HandlersOf(t);
    return h.ConfirmSecure == nullptr || h.ConfirmSecure(t.configCode);
}

bool FLASH_ConfirmUnsecure(const FlashTarget& t)
{
    const FlashHandlers& h = HandlersOf(t);
    return h.ConfirmUnsecure == nullptr || h.ConfirmUnsecure(t.configCode);
}

int FLASH_PrepareHandlers(FlashTarget& t)
{
    const FlashHandlers& h = HandlersOf(t);
    int result = 0;
    if (h.PrepareRAM) {
        result = h.PrepareRAM(t);
    }
    // When both handlers exist, only the result of PrepareTarget is checked.
    if (h.PrepareTarget) {
        result = h.PrepareTarget(t, t.clock);
        // A clock still 0 after PrepareTarget is measured on the target, so the clock parameters
        // are not derived from 0.
        if (t.clock == 0) {
            t.clock = TARGET_MeasureClock();
        }
    }
    if (result != 0) {
        t.report->error("Failed to prepare target");
        return -1;
    }
    return 0;
}

void FLASH_Restore(FlashTarget& t)
{
    // The RAMCode restore entry runs first, and only if an image is prepared; the target and RAM
    // are then restored in the reverse order of their preparation.
    RAMCODE_Restore(t);
    const FlashHandlers& h = HandlersOf(t);
    if (h.RestoreTarget) {
        h.RestoreTarget(t);
    }
    if (h.RestoreRAM) {
        h.RestoreRAM(t);
    }
}

// Chip erase wins whenever the device cannot erase sectors or the mode asks for it. Otherwise
// selected sectors are kept, an implicit-erase algorithm needs no erase and no blank check, and
// anything else erases the affected sectors. skipBlankCheck is true only in the implicit-erase
// case.
AutoErase FLASH_AutoErase(uint32_t configCode, bool deviceErasesSectors, AutoEraseMode mode, bool& skipBlankCheck)
{
    skipBlankCheck = false;
    if (!deviceErasesSectors || mode == AutoEraseMode::Chip) {
        return AutoErase::Chip;
    }
    if (mode == AutoEraseMode::SelectedSectors) {
        return AutoErase::SelectedSectors;
    }
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(configCode);
    if (algo && algo->implicitErase) {
        skipBlankCheck = true;
        return AutoErase::Nothing;
    }
    return AutoErase::AffectedSectors;
}
