// Erasing the chip, the selected sectors and the sectors a data image
// affects; a sector is erased only when it is not blank, and checked blank
// after its erase.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "flash/Dispatch.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "platform/Text.h"

#include <functional>
#include <optional>

namespace {

// The erase step of one sector; the first erased sector opens the line
// "Erasing sector 3, 4, 9".
class EraseStep {
public:
    // One EraseStep serves a whole worker run, so erased_ and zerosInBuffer_ carry over from
    // sector to sector; zerosFirst_ is fixed by the device's zerosBeforeErase.
    EraseStep(FlashTarget& t, const FlashDevice& device) : t_(t), zerosFirst_(device.zerosBeforeErase != 0) {}

    // j indexes t.sectors. The steps run in order: blank check, listing, optional zeros, erase,
    // and a blank check after the erase. Any logged error ends the step at the next check.
    void operator()(int j)
    {
        const BankSector sector = t_.sectors[static_cast<size_t>(j)];
        // Computed in 64 bits, so a sector at 0xFFFF0000 of size 0x10000 gives 0xFFFFFFFF without
        // overflow.
        const auto last = static_cast<uint32_t>(uint64_t{sector.addr} + sector.size - 1);
        // A sector that is already blank is neither erased nor listed; the step also returns when
        // the check itself logged an error.
        if (FLASHOP_BlankCheck(t_, sector.addr, last, false).blank || LOG_HasError()) {
            return;
        }
        // The listed numbers are the 0-based indices into t.sectors, while the sector worker's
        // detail line shows them 1-based.
        LOG_Part(erased_ ? TEXT_Printf(", %d", j) : TEXT_Printf("Erasing sector %d", j));
        erased_ = true;
        // The zeros go over the sector before its erase; zerosInBuffer_ lets later sectors reuse
        // the zeros already sitting in the RAMCode's buffer.
        if (zerosFirst_) {
            OPS_ProgramZeros(t_, sector, zerosInBuffer_);
        }
        // The erase is skipped when programming zeros logged an error. A nonzero result or an
        // error logged during the erase skips the check after the erase.
        if (LOG_HasError() || FLASH_EraseSector(t_, j) != 0 || LOG_HasError()) {
            return;
        }
        const BlankCheckAnswer after = FLASHOP_BlankCheck(t_, sector.addr, last, false);
        if (!after.blank && !LOG_HasError()) {
            LOG_Error(TEXT_Printf("Blank check after erase reports: Failed to erase sector %d (0x%.2X - 0x%.2X) @ "
                                  "address 0x%.2X",
                                  j, sector.addr, last, after.addr));
        }
    }

private:
    FlashTarget& t_;
    bool zerosFirst_;
    bool erased_ = false;
    uint32_t zerosInBuffer_ = 0;
};

// Uses the one-step chip erase as a single progress step when the device has it, else erases
// sector by sector. A device with neither gets only the indicator switched on and off.
void EraseChipWorker(FlashTarget& t, const FlashDevice& device)
{
    if (!OPS_PrepareRamCode(t)) {
        return;
    }
    OPS_SetIndicator(t, Indicator::EraseActivity);
    if (device.chipEraseOneStep != 0) {
        PROGRESS_SetRange(0, 1);
        FLASH_EraseChip(t);
        PROGRESS_SetPos(1);
    } else if (device.sectorErase != 0) {
        const int count = static_cast<int>(t.sectors.size());
        PROGRESS_SetRange(0, count);
        EraseStep erase(t, device);
        for (int j = 0; j < count; ++j) {
            if (LOG_HasError()) {
                break;
            }
            // Unlike OPS_SectorWorker, this loop visits every sector of the target, and the cancel
            // text carries the 0-based index.
            if (PROGRESS_Cancelled()) {
                LOG_Error(TEXT_Printf("Chip erase canceled on sector %d", j));
                break;
            }
            PROGRESS_SetDetail(
                TEXT_Printf("Sector %d of %d (0x%X)", j + 1, count, t.sectors[static_cast<size_t>(j)].addr));
            erase(j);
            PROGRESS_SetPos(j + 1);
        }
    }
    // Reached also after an error or a cancel, because the loop only breaks.
    OPS_SetIndicator(t, Indicator::ActivityOff);
}

// The skeleton of the erase operations: the start line, the algorithm's
// confirmation (a refusal closes the operation with the canceled text), the
// connect and the automatic unlock when asked; then erase lists what it
// erases and runs the worker.
int RunErase(OperationTexts& texts, std::optional<UnlockTrigger> unlock, memarea* image,
             const std::function<void()>& erase)
{
    // The confirmation comes before the connect, so a refusal returns -1 without touching the
    // probe.
    LOG_BeginOp(texts.start);
    if (!FLASH_ConfirmErase(FLASH_TargetFromProject())) {
        LOG_EndOp(texts.canceled);
        return -1;
    }
    if (OPS_Connect(texts)) {
        if (unlock) {
            OPS_AutoUnlock(*unlock, true, image);
        }
        // An error from the nested unlock, or from anything earlier, is followed by the failed
        // text, and erase() does not run.
        if (LOG_HasError()) {
            LOG_Error(texts.failed);
        } else {
            erase();
        }
    }
    return OPS_Finish();
}

// Erases the selected sectors, or with an image the sectors it affects.
int EraseSectors(const char* start, memarea* image, bool withUnlock)
{
    OperationTexts texts{start,
                         "Could not erase sectors, not connected",
                         "Erasing sectors ...",
                         "Failed to erase sectors",
                         "Erase sectors canceled by user",
                         "Erase operation completed successfully"};
    // nullopt means that no automatic unlock runs.
    const std::optional<UnlockTrigger> unlock = withUnlock ? std::optional(UnlockTrigger::EraseSectors) : std::nullopt;
    return RunErase(texts, unlock, image, [&] {
        const FlashBank bank = BANK_Get();
        SectorFlags flags;
        // With an image, only the sectors it affects are flagged and listed "to erase"; without
        // one, the selected sectors are flagged.
        if (image) {
            flags = OPS_FlagAffected(bank, *image);
            OPS_LogAffectedListing(bank, flags, AffectedPurpose::Erase);
        } else {
            flags = OPS_FlagSelected(bank);
            OPS_LogSelectedListing(bank);
        }
        FlashTarget t = FLASH_TargetFromProject();
        // A missing device falls back to FlashDevice{}, whose zerosBeforeErase then decides
        // whether zeros come first.
        EraseStep erase(t, BANK_GetDevice().value_or(FlashDevice{}));
        OPS_RunWorker(texts, ProgressTitle::Spaced, PercentAlign::Center, [&] {
            // prepareRamCode true makes the worker prepare the RAMCode once before the first
            // sector.
            OPS_SectorWorker(t, {&flags, true, Indicator::EraseActivity, "Sector erase canceled on sector",
                                 [&erase](int j) { erase(j); }});
        });
    });
}

}  // namespace

// Returns -1 when any error was logged, including a refused confirmation, else 0.
int FLASHOP_EraseChip(bool withUnlock)
{
    OperationTexts texts{
        "Erasing chip ...",     "Could not erase chip, not connected", "Erasing chip ...",
        "Failed to erase chip", "Erase chip canceled by user",         "Erase operation completed successfully"};
    const std::optional<UnlockTrigger> unlock = withUnlock ? std::optional(UnlockTrigger::EraseChip) : std::nullopt;
    return RunErase(texts, unlock, nullptr, [&] {
        FlashTarget t = FLASH_TargetFromProject();
        const size_t count = t.sectors.size();
        // With no sectors, the listed range collapses to t.base - t.base.
        const uint32_t first = count ? t.sectors.front().addr : t.base;
        const uint32_t last =
            count ? static_cast<uint32_t>(uint64_t{t.sectors.back().addr} + t.sectors.back().size - 1) : t.base;
        LOG_Out(
            TEXT_Printf("Erasing %d sector%s, 0x%X - 0x%X", static_cast<int>(count), TEXT_Plural(count), first, last));
        const FlashDevice device = BANK_GetDevice().value_or(FlashDevice{});
        OPS_RunWorker(texts, ProgressTitle::Spaced, PercentAlign::Center, [&] { EraseChipWorker(t, device); });
    });
}

int FLASHOP_EraseSelectedSectors(bool withUnlock)
{
    return EraseSectors("Erasing selected sectors ...", nullptr, withUnlock);
}

// The automatic erase before programming uses this path; it never runs an unlock of its own.
int FLASHOP_EraseAffectedSectors(memarea& image)
{
    return EraseSectors("Erasing affected sectors ...", &image, false);
}
