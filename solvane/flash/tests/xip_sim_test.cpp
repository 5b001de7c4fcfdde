// A Thumb program placed in flash by the flash layer runs from there and
// stops at its breakpoint: on ARM7 and ARM9 boards programmed through
// RAMCode, on a Cortex-M board over the probe, word by word. (The CFI
// algorithms serve ARM7 and ARM9 cores; the host handlers of their
// configuration code only drive the bus, so they serve the Cortex-M board's
// chip as well.)
#include "FlashSimTest.h"

#include "datafile/MemArea.h"
#include "flash/Dispatch.h"
#include "xip_be.h"
#include "xip_le.h"

#include <chrono>
#include <span>
#include <thread>

namespace {

// Offsets in the program (ventrixarm/tests/programs/xip_prog.S): from kRun it
// sums 1..10 into R0, reads the literal into R2, sets R7 to 0x5A and stops
// at kStop.
constexpr uint32_t kRun = 0x40, kStop = 0x50;

struct XipCase {
    const char* name;
    std::string board;
    uint32_t serial;
    bool bigEndian, cortexM;
    const char* region;
    uint32_t configCode;
    BankSector sector;  // where the program goes
    uint32_t ram;       // RAMCode's RAM, 0: programmed over the probe
};

std::string testBoard(const char* file)
{
    return std::string(FLASH_TEST_BOARDS) + "/" + file;
}

const XipCase kCases[] = {
    {"ARM7",
     (ventrix::testing::PrivateSimulator::boardsDir() / "ARM7TDMI.json").string(),
     50000002,
     false,
     false,
     "flash",
     111600,
     {0x8000, 0x8000},
     0x200000},
    {"ARM9", testBoard("CFI_ARM926.json"), 50000012, false, false, "intel16", 1011600, {0x40020000, 0x20000}, 0x300000},
    {"ARM9BE", testBoard("CFI_ARM926BE.json"), 50000013, true, false, "amd16", 111601, {0x21010000, 0x10000}, 0x300000},
    {"CortexM3", testBoard("CFI_CortexM3.json"), 50000014, false, true, "flash", 111600, {0x10000, 0x10000}, 0},
};

void PrintTo(const XipCase& c, std::ostream* os)
{
    *os << c.name;
}

class XipSimTest : public FlashSimTest, public testing::WithParamInterface<XipCase> {};

TEST_P(XipSimTest, ThumbProgramPlacedByTheFlashLayerRunsFromFlash)
{
    const XipCase& c = GetParam();
    StartBoard(c.board, c.serial, c.bigEndian);
    ASSERT_EQ(Exec(std::string("SimFault TimeScale ") + c.region + " 100"), "");

    FlashTarget t;
    t.api = &TARGET_Api();
    t.report = &report;
    t.configCode = c.configCode;
    t.base = c.sector.addr;
    t.sectors = {c.sector};
    t.useRAM = c.ram != 0;
    t.ramAddr = c.ram;
    t.ramSize = 0x10000;
    t.clock = 48000000;
    t.timeouts = {60000, 60000, 60000, 60000};
    const std::span<const uint8_t> program =
        c.bigEndian ? std::span<const uint8_t>(k_xip_be, sizeof k_xip_be) : std::span(k_xip_le, sizeof k_xip_le);
    MemAreaPtr image = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_AddData(*image, c.sector.addr, program), 0);
    ASSERT_EQ(FLASH_Program(t, *image), 0) << testing::PrintToString(Errors());

    const VentrixArm& arm = TARGET_Api();
    const int psr = c.cortexM ? 16 : 8, pc = c.cortexM ? 15 : 9;
    ASSERT_EQ(arm.WriteReg(psr, c.cortexM ? 0x01000000 : 0xF3), 0);  // Thumb state, interrupts masked
    ASSERT_EQ(arm.WriteReg(pc, c.sector.addr + kRun), 0);
    ASSERT_GT(arm.SetBPEx(c.sector.addr + kStop, VENTRIXARM_BP_MODE_THUMB), 0);
    arm.Go();
    for (int ms = 0; ms < 10000 && arm.IsHalted() == 0; ++ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(arm.IsHalted(), 1);
    EXPECT_EQ(arm.ReadReg(pc), c.sector.addr + kStop);
    EXPECT_EQ(arm.ReadReg(0), 55u);
    EXPECT_EQ(arm.ReadReg(2), 0x12345678u);  // a data read from flash
    EXPECT_EQ(arm.ReadReg(7), 0x5Au);
}

INSTANTIATE_TEST_SUITE_P(Boards, XipSimTest, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
