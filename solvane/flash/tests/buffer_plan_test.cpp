// Planning the RAMCode buffer: a pure function of the code, the image size
// and the RAM size.
#include "flash/RamCode.h"

#include <gtest/gtest.h>

namespace {

struct PlanCase {
    uint32_t code;
    uint32_t imageSize;
    uint32_t ramSize;
    BufferPlan plan;
};

TEST(BufferPlan, FromTheRamSize)
{
    const PlanCase cases[] = {
        // Workspace 192 + image 466 + 3, aligned down to 4: 660. Usable RAM
        // is capped at 96 KB; the buffer is a multiple of the 4-byte unit.
        {111600, 466, 0x20000, {660, 0x18000 - 660}},
        {111600, 466, 0x4000, {660, 0x4000 - 660}},
        // Two x16 chips: an 8-byte unit.
        {121600, 526, 0x4000, {720, (0x4000 - 720) / 8 * 8}},
        // The write buffer's unit: 32 bytes per chip.
        {1611600, 550, 0x3000, {744, (0x3000 - 744) / 32 * 32}},
        // Algorithm 4 keeps the top 32 bytes of RAM for the boot ROM
        // (workspace 288, a 512-byte unit).
        {413200, 610, 0x2000, {900, (0x2000 - 32 - 900) / 512 * 512}},
        {413200, 610, 0x20000, {900, (0x18000 - 900) / 512 * 512}},
        // Not enough RAM: nothing behind the workspace, or less than a unit.
        {111600, 466, 660, {660, 0}},
        {111600, 466, 663, {660, 0}},
        {111600, 466, 664, {660, 4}},
        {413200, 610, 900 + 32 + 511, {900, 0}},
        // No record: nothing to plan.
        {2513200, 466, 0x4000, {0, 0}},
    };
    for (const PlanCase& c : cases) {
        EXPECT_EQ(RAMCODE_PlanBuffer(c.code, c.imageSize, c.ramSize), c.plan)
            << c.code << " image " << c.imageSize << " RAM " << c.ramSize;
    }
}

}  // namespace
