// Filling the selected sectors with zero.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "frame/Log.h"

// Returns -1 when any error was logged, else 0; unlike the erase operations, it asks for no
// confirmation.
int FLASHOP_FillZero()
{
    OperationTexts texts{"Filling with zero ...",           "Could not fill with zero, not connected",
                         "Filling with zero ...",           "Failed to fill with zero",
                         "Fill with zero canceled by user", "Fill operation completed successfully"};
    LOG_BeginOp(texts.start);
    if (OPS_Connect(texts)) {
        // Unlocks as for a sector erase: the whole chip or the selected sectors, depending on the
        // device. The image is null and willErase has no effect for this trigger.
        OPS_AutoUnlock(UnlockTrigger::EraseSectors, false, nullptr);
        if (LOG_HasError()) {
            LOG_Error(texts.failed);
        } else {
            const FlashBank bank = BANK_Get();
            const SectorFlags flags = OPS_FlagSelected(bank);
            OPS_LogSelectedListing(bank);
            FlashTarget t = FLASH_TargetFromProject();
            OPS_RunWorker(texts, ProgressTitle::Spaced, PercentAlign::Center, [&] {
                // Starts at 0 for each worker run and is shared by all sectors, so zeros
                // downloaded into the RAMCode buffer once are reused by later pieces.
                uint32_t zerosInBuffer = 0;
                OPS_SectorWorker(t, {&flags, true, std::nullopt, "Fill with zero canceled on sector", [&](int j) {
                                         OPS_ProgramZeros(t, t.sectors[static_cast<size_t>(j)], zerosInBuffer);
                                     }});
            });
        }
    }
    return OPS_Finish();
}
