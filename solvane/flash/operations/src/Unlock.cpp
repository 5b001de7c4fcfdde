// The soft unlocks that the automatic unlock runs before erasing and
// programming: the whole chip, the selected sectors or the affected ones.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "flash/Dispatch.h"
#include "frame/Log.h"
#include "platform/Text.h"

namespace {

// Picks the log texts for the scope. Chip scope has its own set. The two sector scopes share every
// text except the start and success texts, which say either "affected" or "selected".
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

// Flags the sectors the scope covers and logs their listing before any work starts. For the chip
// scope the span runs from the first range's first address to the last range's last address, and a
// bank with no ranges logs 0x0 - 0x0.
SectorFlags FlagAndList(UnlockScope scope, const FlashBank& bank, memarea* image)
{
    switch (scope) {
    case UnlockScope::Chip: {
        const std::vector<AddrRange> all = bank.ranges(false);
        const uint32_t first = all.empty() ? 0 : all.front().first;
        const uint32_t last = all.empty() ? 0 : all.back().last;
        LOG_Out(TEXT_Printf("Unlocking %d sector%s, 0x%X - 0x%X", bank.count(),
                            OPS_Plural(static_cast<uint64_t>(bank.count())), first, last));
        return OPS_FlagAll(bank);
    }
    case UnlockScope::AffectedSectors: {
        SectorFlags flags = OPS_FlagAffected(bank, *image);
        OPS_LogAffectedListing(bank, flags, AffectedPurpose::Unlock);
        return flags;
    }
    // Selected sectors leave the switch and take the shared tail below.
    case UnlockScope::SelectedSectors: break;
    }
    OPS_LogSelectedListing(bank);
    return OPS_FlagSelected(bank);
}

}  // namespace

// Affected sectors can only be worked out from an image, so without one the scope falls back to
// the selected sectors, and the texts and listing then name selected sectors. The bank and flags
// are taken only after the connect succeeds.
int FLASHOP_SoftUnlock(UnlockScope scope, memarea* image)
{
    if (scope == UnlockScope::AffectedSectors && image == nullptr) {
        scope = UnlockScope::SelectedSectors;
    }
    OperationTexts texts = UnlockTexts(scope);
    LOG_BeginOp(texts.start);
    if (OPS_Connect(texts)) {
        const FlashBank bank = BANK_Get();
        const SectorFlags flags = FlagAndList(scope, bank, image);
        FlashTarget t = FLASH_TargetFromProject();
        // The sector worker gets the flags and a callback that unlocks sector index j on the
        // target. The flags and target are captured by reference and outlive the call.
        OPS_RunWorker(texts, ProgressTitle::Flash, PercentAlign::Center, [&] {
            OPS_SectorWorker(t, {&flags, false, std::nullopt, "Sector unlocking canceled on sector",
                                 [&t](int j) { FLASH_Unlock(t, j, false); }});
        });
    }
    // The result comes from OPS_Finish whether or not the connect succeeded.
    return OPS_Finish();
}
