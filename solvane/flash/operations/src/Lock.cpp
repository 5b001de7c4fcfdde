// Locking and unlocking sectors, soft and hard: of the selected sectors from
// the menu, and the soft unlocks that the automatic unlock runs before
// erasing and programming (the whole chip, the selected sectors or the
// affected ones).
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "flash/Dispatch.h"
#include "frame/Log.h"
#include "platform/Text.h"

namespace {

// The chip has its own texts; the two sector scopes differ only in the start and success lines.
OperationTexts UnlockTexts(UnlockScope scope)
{
    if (scope == UnlockScope::Chip) {
        return {"Soft unlocking chip ...",
                "Could not soft unlock chip, not connected",
                "Soft unlocking chip ...",
                "Failed to soft unlock chip",
                "Soft unlocking chip canceled by user",
                "Unlock operation completed successfully"};
    }
    const bool affected = scope == UnlockScope::AffectedSectors;
    return {affected ? "Soft unlocking affected sectors ..." : "Soft unlocking sectors ...",
            "Could not soft unlock sectors, not connected",
            "Soft unlocking sectors ...",
            "Failed to soft unlock sectors",
            "Soft unlocking sectors canceled by user",
            affected ? "All affected sectors unlocked successfully" : "All selected sectors unlocked successfully"};
}

// SoftUnlock leaves the switch and takes the selected-sectors unlock texts, so the menu's soft
// unlock reads like the automatic one.
OperationTexts LockTexts(LockAction action)
{
    switch (action) {
    case LockAction::SoftLock:
        return {"Soft locking sectors ...",
                "Could not soft lock sectors, not connected",
                "Soft locking sectors ...",
                "Failed to soft lock sectors",
                "Soft locking sectors canceled by user",
                "All selected sectors locked successfully"};
    case LockAction::HardLock:
        return {"Hard locking sectors ...",
                "Could not hard lock sectors, not connected",
                "Hard locking sectors ...",
                "Failed to hard lock sectors",
                "Hard locking sectors canceled by user",
                "All selected sectors locked successfully"};
    case LockAction::HardUnlock:
        return {"Hard unlocking sectors ...",
                "Could not hard unlock sectors, not connected",
                "Hard unlocking sectors ...",
                "Failed to hard unlock sectors",
                "Hard unlocking sectors canceled by user",
                "All selected sectors unlocked successfully"};
    case LockAction::SoftUnlock: break;
    }
    return UnlockTexts(UnlockScope::SelectedSectors);
}

// Logs the listing for the scope and returns the matching flags.
SectorFlags FlagAndList(UnlockScope scope, const FlashBank& bank, memarea* image)
{
    switch (scope) {
    case UnlockScope::Chip: {
        // The chip listing spans from the first range's start to the last range's end; an empty
        // bank lists 0x0 - 0x0.
        const std::vector<AddrRange> all = bank.ranges(false);
        const uint32_t first = all.empty() ? 0 : all.front().first;
        const uint32_t last = all.empty() ? 0 : all.back().last;
        LOG_Out(TEXT_Printf("Unlocking %d sector%s, 0x%X - 0x%X", bank.count(),
                            TEXT_Plural(static_cast<uint64_t>(bank.count())), first, last));
        return OPS_FlagAll(bank);
    }
    case UnlockScope::AffectedSectors: {
        // Needs a non-null image; FLASHOP_SoftUnlock switches to the selected sectors when there
        // is none.
        SectorFlags flags = OPS_FlagAffected(bank, *image);
        OPS_LogAffectedListing(bank, flags, AffectedPurpose::Unlock);
        return flags;
    }
    case UnlockScope::SelectedSectors: break;
    }
    OPS_LogSelectedListing(bank);
    return OPS_FlagSelected(bank);
}

// The lock operations' skeleton: the sector worker over the sectors that
// flag() chose, calling the algorithm's lock or unlock handler per sector.
template <typename Flag>
int RunLocking(OperationTexts texts, LockAction action, Flag flag)
{
    // For example, SoftUnlock gives unlock true and hard false, and HardLock gives unlock false
    // and hard true.
    const bool unlock = action == LockAction::SoftUnlock || action == LockAction::HardUnlock;
    const bool hard = action == LockAction::HardLock || action == LockAction::HardUnlock;
    LOG_BeginOp(texts.start);
    if (OPS_Connect(texts)) {
        // flag() runs only after a successful connect, so no listing appears when the connect
        // fails.
        const SectorFlags flags = flag(BANK_Get());
        FlashTarget t = FLASH_TargetFromProject();
        OPS_RunWorker(texts, ProgressTitle::Flash, PercentAlign::Center, [&] {
            // With prepareRamCode false and no activity, the handlers run without RAMCode
            // preparation, and the probe's activity indicator is left as it is.
            OPS_SectorWorker(t, {&flags, false, std::nullopt,
                                 unlock ? "Sector unlocking canceled on sector" : "Sector locking canceled on sector",
                                 [&t, unlock, hard](int j) {
                                     if (unlock) {
                                         FLASH_Unlock(t, j, hard);
                                     } else {
                                         FLASH_Lock(t, j, hard);
                                     }
                                 }});
        });
    }
    return OPS_Finish();
}

}  // namespace

// Works for every LockAction; SoftUnlock uses the selected-sectors unlock texts.
int FLASHOP_LockSectors(LockAction action)
{
    return RunLocking(LockTexts(action), action, [](const FlashBank& bank) {
        OPS_LogSelectedListing(bank);
        return OPS_FlagSelected(bank);
    });
}

// Runs from the menu and as the nested operation of OPS_AutoUnlock; returns -1 when any error was
// logged, else 0.
int FLASHOP_SoftUnlock(UnlockScope scope, memarea* image)
{
    // This fallback also changes the texts to those of the selected sectors.
    if (scope == UnlockScope::AffectedSectors && image == nullptr) {
        scope = UnlockScope::SelectedSectors;
    }
    // The lambda captures scope by reference, so it sees the adjusted value.
    return RunLocking(UnlockTexts(scope), LockAction::SoftUnlock,
                      [&](const FlashBank& bank) { return FlagAndList(scope, bank, image); });
}
