/*
 * Works out where the data buffer goes in target RAM: after the algorithm's workspace and the
 * RAMCode image, and within a usable RAM that is capped and, for the LPC IAP algorithm, shortened
 * by the boot ROM's top area. An unknown configuration code gives a default plan.
 */
#include "flash/RamCode.h"
#include "project/FlashAlgo.h"

namespace {

// Work RAM used at most, and what the LPC2000 boot ROM keeps at its top.
constexpr uint32_t kMaxUsableRam = 0x18000;
constexpr uint32_t kBootRomReserve = 32;
constexpr int kLpcIapAlgorithm = 4;

}  // namespace

BufferPlan RAMCODE_PlanBuffer(uint32_t configCode, uint32_t imageSize, uint32_t ramSize)
{
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(configCode);
    if (!algo) {
        return {};
    }
    uint32_t usable = ramSize;
    if (ALGO_NumberOf(configCode) == kLpcIapAlgorithm) {
        usable = usable > kBootRomReserve ? usable - kBootRomReserve : 0;
    }
    usable = std::min(usable, kMaxUsableRam);
    BufferPlan plan;
    // The workspace plus the image is rounded up to a word, e.g. 0x100 + 0x7FE = 0x8FE becomes
    // 0x900.
    plan.offset = (algo->workspaceSize + imageSize + 3) & ~3u;
    const uint32_t unit = ALGO_ProgramUnit(*algo, static_cast<int>(ALGO_DecodeConfig(configCode).chips));
    if (plan.offset < usable) {
        // The size is whole program units only; with no room after the offset it stays at the
        // default plan's value.
        plan.size = (usable - plan.offset) / unit * unit;
    }
    return plan;
}
