// Programming the data image: plainly (with the blank check, unlock and
// erase it may need first), nested in another operation, together with a
// verify, and as the automatic sequence of production.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "flash/Dispatch.h"
#include "frame/Log.h"
#include "platform/Text.h"
#include "project/Project.h"

#include <functional>
#include <string>

namespace {

// A programming operation: its start line, a connect for an auto-detected
// device (its sectors come from the connect), the fit check, the
// algorithm's data check (a refusal closes the operation with refusedLine),
// the connect, then the operation's own steps.
int RunProgramming(const OperationTexts& texts, memarea& image, bool checkData, const std::string& refusedLine,
                   const std::function<void()>& steps)
{
    LOG_BeginOp(texts.start);
    if ((PROJECT_GetFlash().DeviceIndex != 0 || OPS_Connect(texts)) && OPS_FitCheck(image)) {
        FlashTarget t = FLASH_TargetFromProject();
        if (checkData && !FLASH_CheckData(t, image)) {
            LOG_EndOp(refusedLine);
            return -1;
        }
        if (OPS_Connect(texts)) {
            steps();
        }
    }
    return OPS_Finish();
}

// The blank check before programming decides on the erase; the unlock and
// the erase follow. Each runs only while no error was logged.
void PrepareFlash(memarea& image)
{
    const bool erase = !LOG_HasError() && OPS_BlankCheckBeforeProgram(image);
    if (!LOG_HasError()) {
        OPS_AutoUnlock(UnlockTrigger::Program, erase, &image);
    }
    if (!LOG_HasError() && erase) {
        OPS_AutoErase(image);
    }
}

int Program(memarea& image, bool plain)
{
    OperationTexts texts{TEXT_Printf("Programming target (%s) ...", OPS_ImageSummary(image).c_str()),
                         "Could not program target, not connected",
                         "Programming ...",
                         "Failed to program target",
                         "Programming canceled by user",
                         "Target programmed successfully"};
    return RunProgramming(texts, image, plain, texts.canceled, [&] {
        if (plain) {
            PrepareFlash(image);
        }
        if (LOG_HasError()) {
            LOG_Error(texts.failed);
            return;
        }
        FlashTarget t = FLASH_TargetFromProject();
        OPS_RunWorker(texts, ProgressTitle::Flash, PercentAlign::Center, [&] {
            OPS_SetIndicator(t, Indicator::ProgramActivity);
            FLASH_Program(t, image);
            OPS_SetIndicator(t, Indicator::ActivityOff);
        });
    });
}

// The steps of the automatic sequence as the production keys say, each
// while no error was logged.
void AutoSequence(const OperationTexts& texts, memarea& image)
{
    const FlashTarget t = FLASH_TargetFromProject();
    OPS_SetIndicator(t, Indicator::AutoStart);
    const ProjectProduction production = PROJECT_GetProduction();
    if (production.AutoPerformsSoftUnlock && !LOG_HasError()) {
        OPS_AutoUnlock(UnlockTrigger::Program, true, &image);
    }
    if (production.AutoPerformsErase && !LOG_HasError()) {
        OPS_AutoErase(image);
    }
    if (production.AutoPerformsProgram && !LOG_HasError()) {
        FLASHOP_ProgramNested(image);
    }
    if (production.AutoPerformsVerify && !LOG_HasError()) {
        if (production.VerifyType == 1) {
            const AutoEraseMode mode = OPS_GetSettings().autoMode;
            FLASHOP_VerifyCrc(image, mode == AutoEraseMode::Chip              ? CrcScope::Chip
                                     : mode == AutoEraseMode::SelectedSectors ? CrcScope::SelectedSectors
                                                                              : CrcScope::AffectedSectors);
        } else {
            FLASHOP_Verify(image);
        }
    }
    if (production.AutoPerformsSecure && BANK_GetDevice().value_or(FlashDevice{}).secure && !LOG_HasError()) {
        FLASHOP_SecureChip();
    }
    if (production.AutoPerformsStartApp && !LOG_HasError()) {
        FLASHOP_StartApplication();
    }
    OPS_LogOutcome(texts);
    if (!LOG_HasError()) {
        OPS_SetIndicator(t, Indicator::AutoSucceeded);
    }
    OPS_SetIndicator(t, Indicator::AutoEnd);
}

}  // namespace

int FLASHOP_Program(memarea& image)
{
    return Program(image, true);
}

int FLASHOP_ProgramNested(memarea& image)
{
    return Program(image, false);
}

int FLASHOP_ProgramVerify(memarea& image)
{
    const OperationTexts texts{
        TEXT_Printf("Programming and verifying target (%s) ...", OPS_ImageSummary(image).c_str()),
        "Could not program and verify target, not connected",
        "",
        "Failed to program and verify target",
        "",
        "Target programmed and verified successfully"};
    return RunProgramming(texts, image, true, "", [&] {
        PrepareFlash(image);
        if (!LOG_HasError()) {
            FLASHOP_ProgramNested(image);
        }
        if (!LOG_HasError()) {
            FLASHOP_Verify(image);
        }
        OPS_LogOutcome(texts);
    });
}

int FLASHOP_Auto(memarea& image)
{
    const OperationTexts texts{TEXT_Printf("Auto programming target (%s) ...", OPS_ImageSummary(image).c_str()),
                               "Could not auto program target, not connected",
                               "",
                               "Failed to auto program target",
                               "",
                               "Target erased, programmed and verified successfully"};
    return RunProgramming(texts, image, true, "", [&] { AutoSequence(texts, image); });
}
