/*
 * Checks identification data after connecting: CheckCoreId logs and optionally validates the JTAG
 * ID of the selected core, and VerifyFlashIds compares the ID of each flash chip, from a
 * caller-supplied identify function, with the bank's expected ID. Both log their findings and
 * return 0 or -1.
 */
#include "Connection.h"

#include "frame/Log.h"
#include "platform/Text.h"

#include <algorithm>

int CheckCoreId(const VentrixArm& arm, uint8_t targetIF, const ProjectCPU& cpu)
{
    const int family = arm.GetDeviceFamily();
    // Only JTAG targets outside the ColdFire family are checked; all others pass with 0.
    if (targetIF != VENTRIXARM_TIF_JTAG || family == VENTRIXARM_DEV_FAMILY_CF) {
        return 0;
    }
    VENTRIXARM_ID_DATA id{};
    arm.GetIdData(&id);
    // The core is the selected target device, not necessarily the first one.
    int irBefore = 0, position = 0;
    arm.GetConfigData(&irBefore, &position);
    // Clamped so that a position outside the ID table reads its first or last entry.
    const size_t core = static_cast<size_t>(std::clamp(position, 0, VENTRIXARM_MAX_JTAG_DEVICES - 1));
    const uint32_t coreId = id.aId[core];
    if (cpu.CheckCoreID) {
        // A real IDCODE has bit 0 set; all ones is a chain that is not driven.
        if (coreId != 0 && ((coreId & 1) == 0 || coreId == 0xFFFFFFFF)) {
            LOG_Error(TEXT_Printf("Invalid core ID. (0x%.8X)", coreId));
            return -1;
        }
        // A mismatch with the project's core ID only warns; a zero ID passes the test above and is
        // only compared here.
        if (coreId != cpu.CoreID) {
            LOG_Warn(TEXT_Printf("Unexpected core ID. (Found: 0x%.8X, Expected: 0x%.8X)", coreId, cpu.CoreID));
        }
    }
    const char* plural = id.NumDevices > 1 ? "s" : "";
    if (family == VENTRIXARM_DEV_FAMILY_CM3) {
        LOG_Out(
            TEXT_Printf("Ventrix found %d JTAG device%s. Core ID: 0x%.8X (Cortex-M3)", id.NumDevices, plural, coreId));
    } else {
        LOG_Out(TEXT_Printf("Ventrix found %d JTAG device%s. Core ID: 0x%.8X (%s)", id.NumDevices, plural, coreId,
                            id.aScanRead[core] == 4 ? "ARM7" : "ARM9"));
    }
    return 0;
}

namespace {

// Which part of the ID CheckId compares, and the text of a mismatch.
struct IdComparison {
    uint32_t mask;
    int shift;
    const char* mismatch;
};

IdComparison ComparisonFor(uint8_t checkId)
{
    switch (checkId) {
    case 1: return {0xFFFF0000, 16, "Manufacturer Id error. Expected 0x%.2X, found: 0x%.2X"};
    case 2: return {0x0000FFFF, 0, "Product Id error. Expected 0x%.2X, found: 0x%.2X"};
    default: return {0xFFFFFFFF, 0, "Flash Id error. Expected 0x%.4X, found: 0x%.4X"};
    }
}

}  // namespace

int VerifyFlashIds(const ProjectFlash& flash, uint32_t expectedId, uint32_t configCode, const IdentifyFlashFn& identify)
{
    const IdComparison comparison = ComparisonFor(flash.CheckId);
    // Both sides are reduced to the same field: with CheckId 1 an expected 0x00BF2782 becomes
    // 0x00BF and is compared with the upper half of each chip's ID.
    const uint32_t expected = (expectedId & comparison.mask) >> comparison.shift;
    // Stops at the first chip that cannot be identified or mismatches; with OrgNumChips 0 the
    // check passes without a call.
    for (int chip = 0; chip < flash.OrgNumChips; ++chip) {
        // A missing identify function counts as an unidentifiable chip.
        const uint32_t id = identify ? identify(configCode, flash.BaseAddr, chip) : 0;
        if (id == 0) {
            LOG_Error("Unable to identify Flash");
            return -1;
        }
        const uint32_t found = (id & comparison.mask) >> comparison.shift;
        if (found != expected) {
            LOG_Error(TEXT_Printf(comparison.mismatch, expected, found));
            return -1;
        }
        LOG_Out(TEXT_Printf("Flash ID (Chip %d) = 0x%.4X (Verified)", chip, id));
    }
    return 0;
}
