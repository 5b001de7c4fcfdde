// Code runs from flash: a Thumb program written into a flash bank through its
// command set over the probe, as a flash tool writes it, runs from there on
// ARM7, ARM9 and Cortex-M boards; a fetch from a chip that is busy gets what
// the chip drives, its status bits, until it is back in read-array mode.

#include "FlashOverProbe.h"
#include "SimTest.h"
#include "flash_amd.h"
#include "xip_be.h"
#include "xip_le.h"

#include <initializer_list>
#include <vector>

namespace ventrix::testing {
namespace {

// Offsets in the program (xip_prog.S).
constexpr uint32_t kEraseThenJump = 0x08, kRun = 0x40, kStop = 0x50, kLiteral = 0x54, kResetOwnChip = 0x60,
                   kOwnStop = 0x66, kSled = 0x80, kSledStop = 0x1082, kTimedErase = 0x1090, kTimedStop = 0x10B0;

struct XipBoard {
    const char* name;
    std::string file;
    CommandSet set;
    uint32_t base;    // of the flash bank
    uint32_t image;   // where the program goes: the start of a sector
    uint32_t sector;  // another sector of the same chip
    uint32_t ram;
    bool cortexM, bigEndian;
};

std::string testBoard(const char* name)
{
    return std::string(VENTRIXARM_TEST_BOARDS) + "/" + name;
}

const XipBoard kArm7{"ARM7", "ARM7TDMI.json", CommandSet::AmdX16, 0, 0x8000, 0x10000, 0x200000, false, false};
const XipBoard kArm9{"ARM9", "ARM926.json", CommandSet::IntelTwoX16, 0x10000000, 0x10040000, 0x10080000, 0x300000,
                     false,  false};
const XipBoard kArm9Be{
    "ARM9BE", "ARM926BE.json", CommandSet::AmdX16, 0x10000000, 0x10010000, 0x10020000, 0x300000, false, true};
const XipBoard kCortexM3{
    "CortexM3", testBoard("CortexM3_Flash.json"), CommandSet::AmdX16, 0, 0, 0x10000, 0x20000000, true, false};

// R0 after status words of an AMD chip ran as code on R0 = 0x1234, R1 = 3:
// MOVS R0, R0 and LSLS R0, R0, #1 (DQ3 still 0), MOVS R0, R1 and LSLS R0, R1, #1.
bool changedByStatusWords(uint32_t r0)
{
    for (uint32_t from : {0x1234u, 3u})
        for (int shift = from == 3 ? 0 : 1; shift <= 32; ++shift)
            if (r0 == (shift == 32 ? 0 : from << shift))
                return true;
    return false;
}

uint16_t read16(uint32_t addr)
{
    uint16_t v = 0;
    EXPECT_EQ(VENTRIXARM_ReadMemU16(addr, 1, &v, nullptr), 1);
    return v;
}

class XipTest : public SimTest, public ::testing::WithParamInterface<XipBoard> {
protected:
    void SetUp() override
    {
        openBoard(GetParam().file);
        VENTRIXARM_Halt();
        ASSERT_EQ(simCommand("SimFault TimeScale flash 1000"), "");  // programming over the probe goes faster
    }

    const XipBoard& board() const { return GetParam(); }
    const unsigned char* image() const { return board().bigEndian ? k_xip_be : k_xip_le; }
    size_t imageSize() const { return board().bigEndian ? sizeof k_xip_be : sizeof k_xip_le; }

    void cmd16(uint32_t offset, uint16_t value) const
    {
        ASSERT_EQ(VENTRIXARM_WriteU16(board().base + offset, value), 0);
    }
    void amdUnlock() const
    {
        cmd16(0xAAA, 0xAA);
        cmd16(0x554, 0x55);
    }
    // Toggle polling: two reads that agree end the operation.
    static void amdWait(uint32_t addr)
    {
        for (int polls = 0; read16(addr) != read16(addr); ++polls)
            ASSERT_LT(polls, 100000) << "the chip never finished";
    }

    void program(uint32_t addr, const unsigned char* data, size_t n) const
    {
        ASSERT_TRUE(programOverProbe(board().set, board().base, addr, data, n));
    }
    void programImage() const { program(board().image, image(), imageSize()); }

    void startSectorErase(uint32_t sector) const
    {
        cmd16(0, 0xF0);
        amdUnlock();
        cmd16(0xAAA, 0x80);
        amdUnlock();
        ASSERT_EQ(VENTRIXARM_WriteU16(sector, 0x30), 0);
    }

    int pcIndex() const { return board().cortexM ? 15 : 9; }
    // The PC in Thumb state, interrupts masked.
    void setThumbPc(uint32_t pc) const
    {
        ASSERT_EQ(VENTRIXARM_WriteReg(board().cortexM ? 16 : 8, board().cortexM ? 0x01000000 : 0xF3), 0);
        ASSERT_EQ(VENTRIXARM_WriteReg(pcIndex(), pc), 0);
    }
    // No exception was taken: the core is in the state it was started in.
    void expectNoException() const
    {
        const uint32_t psr = VENTRIXARM_ReadReg(board().cortexM ? 16 : 8);
        if (board().cortexM)
            EXPECT_EQ(psr & 0x1FF, 0u) << "exception number in IPSR";
        else
            EXPECT_EQ(psr & 0x3F, 0x33u) << "mode and T bit in CPSR";
    }
    void runTo(uint32_t stop) const
    {
        ASSERT_GT(VENTRIXARM_SetBPEx(stop, VENTRIXARM_BP_MODE_THUMB), 0);
        VENTRIXARM_Go();
        ASSERT_TRUE(waitHalted());
        EXPECT_EQ(VENTRIXARM_ReadReg(pcIndex()), stop);
        expectNoException();
    }
};

TEST_P(XipTest, ThumbProgramRunsFromFlashAndStopsAtItsBreakpoint)
{
    const uint32_t at = board().image;
    programImage();
    EXPECT_EQ(read32(at + kLiteral), 0x12345678u);  // the probe's view: the array

    // Flash cannot take a software breakpoint: the probe sets a hardware one.
    VENTRIXARM_EnableSoftBPs(1);
    EXPECT_EQ(VENTRIXARM_SetBPEx(at + kStop, VENTRIXARM_BP_MODE_THUMB | VENTRIXARM_BP_IMP_SW), 0);
    setThumbPc(at + kRun);
    runTo(at + kStop);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 55u);          // the loop ran
    EXPECT_EQ(VENTRIXARM_ReadReg(2), 0x12345678u);  // a data read from flash
    EXPECT_EQ(VENTRIXARM_ReadReg(7), 0x5Au);
    EXPECT_EQ(read32(at + kLiteral), 0x12345678u);  // still the array afterwards

    // Code in flash writes a command (read array) to its own chip and runs on.
    ASSERT_EQ(VENTRIXARM_WriteReg(4, board().base), 0);
    setThumbPc(at + kResetOwnChip);
    runTo(at + kOwnStop);
    EXPECT_EQ(VENTRIXARM_ReadReg(7), 0x77u);
    EXPECT_EQ(read32(at + kLiteral), 0x12345678u);
}

INSTANTIATE_TEST_SUITE_P(Boards, XipTest, ::testing::Values(kArm7, kArm9, kArm9Be, kCortexM3),
                         [](const auto& param) { return std::string(param.param.name); });

using XipReprogramTest = XipTest;

// Code runs from flash; then a routine in RAM erases that sector and programs
// a changed copy into it with the chip's commands, polling the status as
// firmware does; the new code runs from flash. The routine's accesses reach
// the chip's bus cycles although the core fetched from the chip just before,
// and the core then fetches the new contents, not what it ran before.
TEST_P(XipReprogramTest, ARoutineInRamReprogramsTheCodeThatRanFromFlash)
{
    const uint32_t at = board().image, ram = board().ram;
    programImage();
    setThumbPc(at + kRun);
    runTo(at + kStop);
    EXPECT_EQ(VENTRIXARM_ReadReg(2), 0x12345678u);
    VENTRIXARM_ClrBPEx(VENTRIXARM_FindBP(at + kStop));

    std::vector<unsigned char> changed(image(), image() + imageSize());
    const unsigned char literal[4] = {0x0D, 0xF0, 0xFE, 0xCA};  // 0xCAFEF00D
    std::copy(std::begin(literal), std::end(literal), changed.begin() + kLiteral);
    load(ram, k_flash_amd, sizeof k_flash_amd);
    load(ram + 0x4000, changed.data(), changed.size());
    auto run = [&](uint32_t entry, std::initializer_list<uint32_t> args) { return runFlashRoutine(ram, entry, args); };
    EXPECT_GT(run(0x10, {board().base, at}), 0);  // amd_erase: polls until done
    EXPECT_EQ(read32(at + kLiteral), 0xFFFFFFFFu);
    EXPECT_EQ(run(0x20, {board().base, at, ram + 0x4000, static_cast<uint32_t>(changed.size() / 2)}), 0);

    setThumbPc(at + kRun);
    runTo(at + kStop);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 55u);
    EXPECT_EQ(VENTRIXARM_ReadReg(2), 0xCAFEF00Du);
}

// The routine is ARM code for one little-endian x16 AMD chip.
INSTANTIATE_TEST_SUITE_P(Boards, XipReprogramTest, ::testing::Values(kArm7),
                         [](const auto& param) { return std::string(param.param.name); });

using XipBusyTest = XipTest;

// While an AMD chip erases, every read returns DQ7 = 0, DQ6 toggling and DQ3
// set (after the sector erase time-out); a fetch gets the same: halfwords
// 0x0008 or 0x0048, which are the Thumb instructions MOVS R0, R1 and LSLS R0,
// R1, #1. So a core that runs into the busy chip executes them, one after the
// other through the chip, until the chip is back in read-array mode.
TEST_P(XipBusyTest, FetchesFromABusyChipGetTheStatusBitsUntilItReturnsToReadArray)
{
    const uint32_t at = board().image;
    programImage();
    const unsigned char zero[2] = {0, 0};
    program(board().sector, zero, 2);

    // Step by step over the probe, at the datasheet's pace slowed to 1/10:
    // the erase lasts longer than the probe's requests.
    ASSERT_EQ(simCommand("SimFault TimeScale flash 100"), "");
    startSectorErase(board().sector);
    EXPECT_EQ(read16(board().sector) & 0x88, 0x08);  // erasing (DQ7 = 0), past the time-out (DQ3)
    setThumbPc(at + kRun);                           // MOVS R0, #0 in the array
    ASSERT_EQ(VENTRIXARM_WriteReg(0, 0x1234), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(1, 3), 0);
    ASSERT_EQ(VENTRIXARM_StepComposite(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(pcIndex()), at + kRun + 2);
    const uint32_t r0 = VENTRIXARM_ReadReg(0);
    EXPECT_TRUE(r0 == 3 || r0 == 6) << "R0 = 0x" << std::hex << r0;
    expectNoException();
    amdWait(board().sector);
    EXPECT_EQ(read16(board().sector), 0xFFFF);
    setThumbPc(at + kRun);
    ASSERT_EQ(VENTRIXARM_StepComposite(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 0u);  // the array's MOVS R0, #0 again

    // A program in RAM starts the erase and jumps into the chip: it slides
    // through the status words until the erase ends (in 2.3 us here, a few
    // hundred instructions), then runs the array's instructions from where it
    // got to.
    program(board().sector, zero, 2);
    ASSERT_EQ(simCommand("SimFault TimeScale flash 300000"), "");
    load(board().ram, image(), imageSize());
    ASSERT_EQ(VENTRIXARM_WriteReg(4, board().base), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(5, board().sector), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(6, (at + kSled) | 1), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(7, 0), 0);
    setThumbPc(board().ram + kEraseThenJump);
    runTo(at + kSledStop);
    EXPECT_EQ(VENTRIXARM_ReadReg(7), 0x5Au);
    const uint32_t slid = VENTRIXARM_ReadReg(0);
    EXPECT_TRUE(changedByStatusWords(slid)) << "R0 = 0x" << std::hex << slid;
    EXPECT_EQ(read16(board().sector), 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Boards, XipBusyTest, ::testing::Values(kArm7, kArm9Be, kCortexM3),
                         [](const auto& param) { return std::string(param.param.name); });

// Reset takes the stack pointer and the reset handler from the vector table
// in flash; the handler runs from flash.
using XipCortexMTest = XipTest;

TEST_P(XipCortexMTest, CortexMBootsFromItsVectorTableInFlash)
{
    programImage();
    VENTRIXARM_SetResetType(0);
    ASSERT_EQ(VENTRIXARM_Reset(), 0);
    EXPECT_EQ(VENTRIXARM_ReadReg(13), 0x20001000u);
    EXPECT_EQ(VENTRIXARM_ReadReg(15), kRun);
    runTo(kStop);
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 55u);
}

// A routine that polls a busy chip polls only a few times (its time moves on
// to the chip's next change), yet the time it sees pass is the datasheet's:
// SysTick counts the 0.7 s sector erase of the Am29LV160DB, at a tenth here.
TEST_P(XipCortexMTest, PollingARoutineSeesTheChipsBusyTimePass)
{
    load(board().ram, image(), imageSize());  // the routine runs from RAM: its chip is busy
    ASSERT_EQ(simCommand("SimFault TimeScale flash 10"), "");
    ASSERT_EQ(VENTRIXARM_WriteReg(4, board().base), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(5, board().sector), 0);
    setThumbPc(board().ram + kTimedErase);
    runTo(board().ram + kTimedStop);
    constexpr uint32_t kEraseCycles = 72'000'000 / 1000 * 70;  // 70 ms at 72 MHz
    const uint32_t cycles = VENTRIXARM_ReadReg(0);
    EXPECT_GE(cycles, kEraseCycles);
    EXPECT_LT(cycles, kEraseCycles + kEraseCycles / 100);
}

INSTANTIATE_TEST_SUITE_P(Boards, XipCortexMTest, ::testing::Values(kCortexM3),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ventrix::testing
