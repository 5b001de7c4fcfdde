// What programming does before it programs: the fit check with its
// relocation offer, the blank check of the affected area, and the automatic
// unlock and erase.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "datafile/MemArea.h"
#include "frame/Log.h"
#include "frame/Msg.h"
#include "platform/Text.h"
#include "project/FlashAlgo.h"
#include "target/Target.h"

namespace {

FlashDevice BankDevice()
{
    return BANK_GetDevice().value_or(FlashDevice{});
}

// The dialog always shows the question icon; defaultResult is passed on to MSG_Box.
int AskQuestion(const std::string& text, MsgButtons buttons, int defaultResult)
{
    return MSG_Box(MSG_GetMainWindow(), text, "", {buttons, MsgIcon::Question, true}, defaultResult);
}

}  // namespace

// Reserves the selected ranges in a memarea and looks for the first image range outside them. The
// offset moves the image's first address, rounded down to 4, onto the first selected range. For
// example, an image starting at 0x08000102 with sectors from 0x10000 gives -0x7FF0100.
bool OPS_FitCheck(memarea& image)
{
    const std::vector<AddrRange> selected = BANK_Get().ranges(true);
    MemAreaPtr sectors = MEMAREA_Create();
    if (!sectors) {
        LOG_Error("Could not create memarea.");
        return false;
    }
    for (const AddrRange& range : selected) {
        MEMAREA_AddReserved(*sectors, range.first, range.last - range.first + 1);
    }
    const int index = MEMAREA_FindUncovered(image, 0, *sectors);
    if (index < 0) {
        return true;
    }
    uint32_t start = 0;
    uint32_t size = 0;
    MEMAREA_GetRange(image, static_cast<uint32_t>(index), start, size);
    const std::string text = TEXT_Printf("Program (0x%X - 0x%X) does not fit into selected flash sectors.", start,
                                         static_cast<uint32_t>(uint64_t{start} + size - 1));
    const int64_t offset = selected.empty() ? 0 : int64_t{selected.front().first} - (MEMAREA_GetFirstAddr(image) & ~3u);
    // A negative offset is passed as its 32-bit two's complement. Relocation is offered only when
    // the search with the offset finds nothing uncovered; with no selection, or no fit, the text
    // is logged as an error.
    if (selected.empty() || MEMAREA_FindUncovered(image, static_cast<uint32_t>(offset), *sectors) >= 0) {
        LOG_Error(text);
        return false;
    }
    LOG_Out(text);
    const char* sign = offset < 0 ? "-" : "";
    const auto magnitude = static_cast<uint32_t>(offset < 0 ? -offset : offset);
    if (AskQuestion(TEXT_Printf("%s\nRelocating it by %s0x%X bytes would fix this problem.\nDo you want to relocate?",
                                text.c_str(), sign, magnitude),
                    MsgButtons::YesNo, MSGRESULT_NO)
        != MSGRESULT_YES) {
        LOG_Error("Could not program target");
        return false;
    }
    // This relocates the caller's image in place, so everything after the fit check sees the moved
    // addresses.
    MEMAREA_Relocate(image, static_cast<uint32_t>(offset));
    LOG_Out(TEXT_Printf("Program relocated for programming by %s0x%X bytes", sign, magnitude));
    return true;
}

// Returns true only when the user answers Yes. Every other path returns false: the check is off,
// the implicit-erase case, blank, an error, No, or Cancel.
bool OPS_BlankCheckBeforeProgram(memarea& image)
{
    const OperationSettings settings = OPS_GetSettings();
    if (!settings.autoBlankCheck) {
        return false;
    }
    FlashTarget t = FLASH_TargetFromProject();
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(t.configCode);
    // The check is skipped when the device erases sectors, the auto mode is affected sectors, and
    // the algorithm has implicitErase.
    if (BankDevice().sectorErase != 0 && settings.autoMode == AutoEraseMode::AffectedSectors && algo
        && algo->implicitErase) {
        return false;
    }
    const FlashBank bank = BANK_Get();
    // A failed preparation counts as not blank.
    bool blank = OPS_PrepareRamCode(t);
    // The ranges are merged runs of the affected sectors, and the loop stops at the first one that
    // is not blank.
    for (const AddrRange& range : OPS_FlaggedRanges(bank, OPS_FlagAffected(bank, image))) {
        if (!blank) {
            break;
        }
        blank = FLASHOP_BlankCheck(t, range.first, range.last, false).blank;
    }
    // After an error nothing more is done, so there is nothing to ask.
    if (blank || LOG_HasError()) {
        return false;
    }
    const int answer = AskQuestion("The programming area is not completely empty.\nYou can erase or overwrite the "
                                   "affected area.\n\nDo you want to erase the affected area before program ?",
                                   MsgButtons::YesNoCancel, MSGRESULT_NO);
    if (answer == MSGRESULT_CANCEL) {
        LOG_Error("Programming canceled by user");
    }
    return answer == MSGRESULT_YES;
}

// Does nothing when auto unlock is off, the device has no soft lock, or its autoUnlockMode is 2.
void OPS_AutoUnlock(UnlockTrigger trigger, bool willErase, memarea* image)
{
    const OperationSettings settings = OPS_GetSettings();
    const FlashDevice device = BankDevice();
    if (!settings.autoUnlock || device.softLock == 0 || device.autoUnlockMode == 2) {
        return;
    }
    // An unlockScope of 1 makes every trigger unlock the whole chip.
    const bool wholeChip = device.unlockScope == 1;
    UnlockScope scope = UnlockScope::AffectedSectors;
    switch (trigger) {
    case UnlockTrigger::EraseSectors: scope = wholeChip ? UnlockScope::Chip : UnlockScope::SelectedSectors; break;
    case UnlockTrigger::EraseChip: scope = UnlockScope::Chip; break;
    case UnlockTrigger::Program:
        // For programming: the whole chip when it is erased as a whole or the device has no sector
        // erase; the selected sectors when those are erased; otherwise the affected sectors, which
        // fall back to the selected ones without an image.
        if (wholeChip || (willErase && (settings.autoMode == AutoEraseMode::Chip || device.sectorErase == 0))) {
            scope = UnlockScope::Chip;
        } else if (willErase && settings.autoMode == AutoEraseMode::SelectedSectors) {
            scope = UnlockScope::SelectedSectors;
        }
        break;
    }
    FLASHOP_SoftUnlock(scope, image);
}

void OPS_AutoErase(memarea& image)
{
    const OperationSettings settings = OPS_GetSettings();
    bool skipBlankCheck = false;
    // Each erase runs as a nested operation without its own unlock, so an error there stops the
    // programming steps that follow.
    switch (FLASH_AutoErase(TARGET_GetConfigCode(), BankDevice().sectorErase != 0, settings.autoMode, skipBlankCheck)) {
    case AutoErase::Chip: FLASHOP_EraseChip(false); break;
    case AutoErase::SelectedSectors: FLASHOP_EraseSelectedSectors(false); break;
    case AutoErase::AffectedSectors: FLASHOP_EraseAffectedSectors(image); break;
    case AutoErase::Nothing: break;
    }
}
