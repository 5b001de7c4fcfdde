// The operations that open only the probe: unsecuring the chip (a secured
// chip does not pass the connect sequence) and starting the application
// (the target is left running, disconnected); both close it again. Securing
// the chip sits beside unsecuring it.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "flash/Dispatch.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "target/Target.h"

namespace {

// The worker of both: one step, the algorithm's handler.
void RunSecurityStep(OperationTexts& texts, FlashTarget& t, int (*step)(FlashTarget&))
{
    OPS_RunWorker(texts, ProgressTitle::Flash, PercentAlign::Center, [&] {
        PROGRESS_SetRange(0, 1);
        step(t);
        PROGRESS_SetPos(1);
    });
}

}  // namespace

int FLASHOP_SecureChip()
{
    OperationTexts texts{"Secure chip ...",       "Could not secure chip, not connected", "Securing chip ...",
                         "Failed to secure chip", "Securing chip canceled by user",       "Chip secured successfully"};
    LOG_BeginOp(texts.start);
    if (!FLASH_ConfirmSecure(FLASH_TargetFromProject())) {
        LOG_EndOp(texts.canceled);
        return -1;
    }
    if (OPS_Connect(texts)) {
        FlashTarget t = FLASH_TargetFromProject();
        RunSecurityStep(texts, t, FLASH_Secure);
    }
    return OPS_Finish();
}

int FLASHOP_UnsecureChip()
{
    OperationTexts texts{
        "Unsecure chip ...",       "Could not unsecure chip, not opened", "Unsecuring chip ...",
        "Failed to unsecure chip", "Unsecuring chip canceled by user",    "Chip unsecured successfully"};
    LOG_BeginOp(texts.start);
    if (!FLASH_ConfirmUnsecure(FLASH_TargetFromProject())) {
        LOG_EndOp(texts.canceled);
        return -1;
    }
    TARGET_Disconnect();
    if (!TARGET_OpenProbe()) {
        LOG_Error(texts.notConnected);
    } else {
        FlashTarget t = FLASH_TargetFromProject();
        t.configCode = TARGET_ComputeConfigCode();
        RunSecurityStep(texts, t, FLASH_Unsecure);
        TARGET_CloseProbe();
    }
    return OPS_Finish();
}

int FLASHOP_StartApplication()
{
    LOG_BeginOp("Starting application ...");
    if (!TARGET_StartApplication()) {
        return OPS_Finish();
    }
    LOG_EndOp("Target application started");
    return 0;
}
