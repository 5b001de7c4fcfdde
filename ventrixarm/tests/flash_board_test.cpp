// Flash devices and initialisation registers of the simulated boards, driven
// through the probe library with the command sequences the tools send, and
// by a program on the simulated core.

#include "Board.h"
#include "SimTest.h"
#include "flash_amd.h"

#include <array>
#include <cstring>
#include <fstream>

namespace ventrix::testing {
namespace {

uint8_t read8(uint32_t addr)
{
    uint8_t v = 0;
    EXPECT_EQ(VENTRIXARM_ReadMem(addr, 1, &v), 0);
    return v;
}
uint16_t read16(uint32_t addr)
{
    uint16_t v = 0;
    EXPECT_EQ(VENTRIXARM_ReadMemU16(addr, 1, &v, nullptr), 1);
    return v;
}

// The probe polls as the host handlers do: a bounded number of reads.
constexpr int kMaxPolls = 200000;

// AMD command set on one x16 chip, with the bus offsets of the host handlers.
struct Amd16 {
    uint32_t base;

    void cmd(uint32_t offset, uint16_t value) const { ASSERT_EQ(VENTRIXARM_WriteU16(base + offset, value), 0); }
    void reset() const { cmd(0, 0xF0F0); }
    void unlock() const
    {
        cmd(0xAAAA, 0xAAAA);
        cmd(0x5554, 0x5555);
    }
    uint32_t identify() const
    {
        reset();
        unlock();
        cmd(0xAAAA, 0x9090);
        const uint32_t id = uint32_t{read16(base)} << 16 | read16(base + 2);
        reset();
        return id;
    }
    void startProgram(uint32_t addr, uint16_t value) const
    {
        reset();
        unlock();
        cmd(0xAAAA, 0xA0A0);
        ASSERT_EQ(VENTRIXARM_WriteU16(addr, value), 0);
    }
    void startSectorErase(uint32_t sector) const
    {
        reset();
        unlock();
        cmd(0xAAAA, 0x8080);
        unlock();
        ASSERT_EQ(VENTRIXARM_WriteU16(sector, 0x3030), 0);
    }
    // Toggle polling with the DQ5 rule: polls until done, -1 when the chip
    // reports its time limit, 0 when it never ends.
    static int poll(uint32_t addr)
    {
        for (int polls = 1; polls <= kMaxPolls; ++polls) {
            const uint16_t a = read16(addr), b = read16(addr);
            if (a == b)
                return polls;
            if (a & 0x20)
                return read16(addr) == read16(addr) ? polls : -1;
        }
        return 0;
    }
    int program(uint32_t addr, uint16_t value) const
    {
        startProgram(addr, value);
        return poll(addr);
    }
    int eraseSector(uint32_t sector) const
    {
        startSectorErase(sector);
        const int polls = poll(sector);
        reset();
        return polls;
    }
};

struct AmdBoard {
    const char* file;
    uint32_t base, id, size, sector;  // a sector that is not the first
    int regions;                      // in the CFI table; 0: the part has no CFI
};

class AmdX16Board : public SimTest, public ::testing::WithParamInterface<AmdBoard> {
protected:
    void SetUp() override { openBoard(GetParam().file); }
    Amd16 flash{GetParam().base};
};

TEST_P(AmdX16Board, IdentifiesAndAnswersTheCfiQueryWhenThePartHasIt)
{
    const AmdBoard& b = GetParam();
    EXPECT_EQ(flash.identify(), b.id);
    EXPECT_EQ(read16(b.base), 0xFFFF);  // back in read array mode

    flash.cmd(0xAA, 0x98);
    std::array<uint16_t, 256> items{};
    ASSERT_EQ(VENTRIXARM_ReadMemU16(b.base + 0x20, 256, items.data(), nullptr), 256);
    flash.cmd(0xAA, 0xFF);
    flash.cmd(0xAA, 0xF0);
    if (b.regions == 0) {
        EXPECT_EQ(items[0], 0xFFFF);  // the query is an invalid command: array data
        return;
    }
    auto q = [&](int at) { return items[at - 0x10] & 0xFF; };
    EXPECT_EQ(q(0x10), 'Q');
    EXPECT_EQ(q(0x11), 'R');
    EXPECT_EQ(q(0x12), 'Y');
    EXPECT_EQ(q(0x13) | q(0x14) << 8, 2);  // AMD command set
    EXPECT_EQ(1u << q(0x27), b.size);
    EXPECT_EQ(q(0x2C), b.regions);
    EXPECT_EQ(read16(b.base), 0xFFFF);
}

TEST_P(AmdX16Board, ProgramsClearingBitsOnlyAndErasesOneSectorWhileDq6Toggles)
{
    const AmdBoard& b = GetParam();
    const uint32_t other = b.sector + 0x2000;      // same sector
    const uint32_t outside = b.base + b.size - 2;  // last sector
    EXPECT_GT(flash.program(b.sector, 0x1234), 0);
    EXPECT_EQ(read16(b.sector), 0x1234);
    EXPECT_EQ(flash.program(b.sector, 0x4321), -1);  // a 1 over a 0: the chip's time limit (DQ5)
    flash.reset();
    EXPECT_EQ(read16(b.sector), 0x1234 & 0x4321);
    EXPECT_GT(flash.program(other, 0x5A5A), 0);
    EXPECT_GT(flash.program(outside, 0x0F0F), 0);

    flash.startSectorErase(b.sector);
    const uint16_t first = read16(b.sector), second = read16(b.sector);
    EXPECT_EQ(first & 0x80, 0);                // DQ7: 0 while erasing
    EXPECT_EQ((first ^ second) & 0x40, 0x40);  // DQ6 toggles
    EXPECT_GT(Amd16::poll(b.sector), 0);
    flash.reset();
    EXPECT_EQ(read16(b.sector), 0xFFFF);
    EXPECT_EQ(read16(other), 0xFFFF);
    EXPECT_EQ(read16(outside), 0x0F0F);
}

INSTANTIATE_TEST_SUITE_P(Boards, AmdX16Board,
                         ::testing::Values(AmdBoard{"ARM7TDMI.json", 0, 0x000122BF, 0x40000, 0x8000, 0},
                                           AmdBoard{"TOPAS910.json", 0x20000000, 0x0001227E, 0x1000000, 0x20020000, 1}),
                         [](const auto& param) { return std::string(param.param.file).substr(0, 5); });

TEST_F(SimTest, AmdWriteBufferProgramsSixteenHalfwordsAndAbortsOnABadCount)
{
    openBoard("TOPAS910.json");
    const Amd16 flash{0x20000000};
    const uint32_t sector = 0x20040000, block = sector + 0x40;
    flash.reset();
    flash.unlock();
    flash.cmd(sector - flash.base, 0x2525);
    flash.cmd(sector - flash.base, 0x000F);  // 16 halfwords
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(VENTRIXARM_WriteU16(block + 2 * i, static_cast<uint16_t>(0x100 + i)), 0);
    flash.cmd(sector - flash.base, 0x2929);
    EXPECT_GT(Amd16::poll(block + 30), 0);
    std::array<uint16_t, 16> back{};
    ASSERT_EQ(VENTRIXARM_ReadMemU16(block, 16, back.data(), nullptr), 16);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(back[i], 0x100 + i) << i;

    // More halfwords than the 64-byte buffer holds: the load aborts (DQ1) and
    // only unlock + reset leaves the abort state.
    flash.unlock();
    flash.cmd(sector - flash.base, 0x2525);
    flash.cmd(sector - flash.base, 0x0020);
    EXPECT_EQ(read16(block + 64) & 0x02, 0x02);
    flash.reset();
    EXPECT_NE(read16(block + 64), 0xFFFF);  // a plain reset does not end the abort
    flash.unlock();
    flash.reset();
    EXPECT_EQ(read16(block + 64), 0xFFFF);
}

// The board utility's erase: unlock cycles relative to the sector, values in
// the low byte only, then two reads agree (done) or DQ5 with a third read.
TEST_F(SimTest, AmdEraseWithUnlockCyclesRelativeToTheSector)
{
    openBoard("CSB737.json");
    const Amd16 flash{0x10000000};
    const uint32_t s = 0x10060000;
    EXPECT_GT(flash.program(s + 0x100, 0x0000), 0);
    flash.reset();
    for (auto [offset, value] : {std::pair<uint32_t, uint16_t>{0xAAAA, 0x00AA},
                                 {0x5554, 0x0055},
                                 {0xAAAA, 0x0080},
                                 {0xAAAA, 0x00AA},
                                 {0x5554, 0x0055},
                                 {0, 0x0030}})
        ASSERT_EQ(VENTRIXARM_WriteU16(s + offset, value), 0);
    EXPECT_GT(Amd16::poll(s), 0);
    EXPECT_EQ(read16(s), 0xFFFF);
    EXPECT_EQ(read16(s + 0x100), 0xFFFF);
}

// Two Intel x16 chips on a 32-bit bus: chip 0 the low half, chip 1 the high half.
class IntelPair : public SimTest {
protected:
    static constexpr uint32_t kBase = 0x10000000, kBlock = kBase + 2 * 0x40000;  // bank block 2
    void SetUp() override { openBoard("ARM926.json"); }
    static void w32(uint32_t addr, uint32_t value) { ASSERT_EQ(VENTRIXARM_WriteU32(addr, value), 0); }
    // Reads the status until both chips are ready; 0 when they never are.
    static uint32_t waitReady(uint32_t addr)
    {
        for (int i = 0; i < kMaxPolls; ++i)
            if (const uint32_t s = read32(addr); (s & 0x00800080) == 0x00800080)
                return s;
        return 0;
    }
};

TEST_F(IntelPair, EachChipAnswersTheIdentifierCommandOnItsHalf)
{
    w32(kBase + 0x15554, 0x9090FFFF);  // chip 1 reads its identifier, chip 0 stays in read array
    EXPECT_EQ(read32(kBase) >> 16, 0x0089u);
    EXPECT_EQ(read32(kBase + 4) >> 16, 0x0018u);
    EXPECT_EQ(read32(kBase) & 0xFFFF, 0xFFFFu);
    w32(kBase, 0xFFFFFFFF);
    w32(kBase + 0x15554, 0xFFFF9090);
    EXPECT_EQ(read32(kBase + 4), 0xFFFF0018u);
    w32(kBase, 0x00FF00FF);
}

TEST_F(IntelPair, ProgramsErasesAndBufferProgramsWithStatusPolling)
{
    w32(kBlock, 0x00100010);
    w32(kBlock, 0x12345678);
    EXPECT_EQ(waitReady(kBlock), 0x00800080u);
    w32(kBlock, 0x00FF00FF);
    EXPECT_EQ(read32(kBlock), 0x12345678u);

    w32(kBlock, 0x00200020);
    w32(kBlock, 0x00D000D0);
    EXPECT_EQ(read32(kBlock) & 0x00800080, 0u);  // both chips busy
    EXPECT_EQ(waitReady(kBlock), 0x00800080u);
    w32(kBlock, 0x00FF00FF);
    EXPECT_EQ(read32(kBlock), 0xFFFFFFFFu);

    const uint32_t at = kBlock + 0x100;
    w32(at, 0x00E800E8);
    ASSERT_NE(waitReady(at), 0u);  // buffer free
    w32(at, 0x000F000F);           // 16 units per chip
    std::array<uint32_t, 16> data{};
    for (uint32_t i = 0; i < 16; ++i)
        w32(at + 4 * i, data[i] = 0xA5000000u + i * 0x00010001u);
    w32(at, 0x00D000D0);
    EXPECT_EQ(waitReady(at), 0x00800080u);
    w32(at, 0x00FF00FF);
    std::array<uint32_t, 16> back{};
    ASSERT_EQ(VENTRIXARM_ReadMemU32(at, 16, back.data(), nullptr), 16);
    EXPECT_EQ(back, data);
}

TEST_F(IntelPair, LockedBlockRefusesToProgramUntilUnlocked)
{
    w32(kBlock, 0x00600060);
    w32(kBlock, 0x00010001);
    ASSERT_NE(waitReady(kBlock), 0u);
    w32(kBlock, 0x00400040);
    w32(kBlock, 0x00000000);
    EXPECT_EQ(waitReady(kBlock), 0x00920092u);  // ready, program error, block locked
    w32(kBlock, 0x00500050);                    // clear status
    EXPECT_EQ(read32(kBlock), 0x00800080u);
    w32(kBlock, 0x00600060);
    w32(kBlock, 0x00D000D0);
    ASSERT_NE(waitReady(kBlock), 0u);
    w32(kBlock, 0x00400040);
    w32(kBlock, 0x00000000);
    EXPECT_EQ(waitReady(kBlock), 0x00800080u);
    w32(kBlock, 0x00FF00FF);
    EXPECT_EQ(read32(kBlock), 0u);
}

// The x8-only part decodes A10..A0: its unlock cycles are 0x555/0x2AA. The
// byte-mode addresses of x8/x16 parts (0xAAA/0x555, or 0xAAAA/0x5555 with
// higher lines) are invalid cycles to it.
TEST_F(SimTest, X8ChipTakesItsDatasheetAddressesAndProgramsAndErasesByBytes)
{
    openBoard("ARM7TDMI_x8.json");
    auto w8 = [](uint32_t addr, uint8_t v) { ASSERT_EQ(VENTRIXARM_WriteU8(addr, v), 0); };
    auto command = [&](uint32_t unlock1, uint32_t unlock2, uint8_t cmd) {
        w8(unlock1, 0xAA);
        w8(unlock2, 0x55);
        w8(unlock1, cmd);
    };
    for (auto [unlock1, unlock2] : {std::pair{0xAAAu, 0x555u}, {0xAAAAu, 0x5555u}}) {
        command(unlock1, unlock2, 0x90);
        EXPECT_EQ(read8(1), 0xFF) << std::hex << unlock1;
        w8(0, 0xF0);
    }
    command(0x555, 0x2AA, 0x90);
    EXPECT_EQ(read8(0), 0x01);
    EXPECT_EQ(read8(1), 0x4F);
    w8(0, 0xF0);

    const uint32_t at = 0x10003;
    command(0x555, 0x2AA, 0xA0);
    w8(at, 0x3C);
    for (int i = 0; i < kMaxPolls && read8(at) != read8(at); ++i) {}
    EXPECT_EQ(read8(at), 0x3C);
    command(0x555, 0x2AA, 0x80);
    w8(0x555, 0xAA);
    w8(0x2AA, 0x55);
    w8(0x10000, 0x30);
    EXPECT_NE(read8(at) & 0x40, read8(at) & 0x40);  // DQ6 toggles while erasing
    for (int i = 0; i < kMaxPolls && read8(at) != read8(at); ++i) {}
    EXPECT_EQ(read8(at), 0xFF);
}

TEST_F(SimTest, BigEndianBoardSeesFlashInItsByteOrderFromProbeAndCore)
{
    openBoard("ARM926BE.json");
    const Amd16 flash{0x10000000};
    EXPECT_EQ(flash.identify(), 0x000122C4u);
    flash.cmd(0xAA, 0x98);
    EXPECT_EQ(read16(0x10000000 + 2 * 0x44) & 0xFF, '0');  // extended table version 1.0
    EXPECT_EQ(read16(0x10000000 + 2 * 0x4F) & 0xFF, 0);    // which has no boot flag
    flash.reset();

    EXPECT_GT(flash.program(0x10000100, 0x1234), 0);
    uint8_t bytes[4] = {};
    ASSERT_EQ(VENTRIXARM_ReadMem(0x10000100, 4, bytes), 0);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(read32(0x10000100), 0x1234FFFFu);

    // ldr r0,[r1]; ldrh r2,[r1]; ldrb r3,[r1,#1]; b .
    const uint32_t ram = 0x300000;
    const uint32_t code[] = {0xE5910000, 0xE1D120B0, 0xE5D13001, 0xEAFFFFFE};
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(VENTRIXARM_WriteU32(ram + 4 * i, code[i]), 0);
    ASSERT_EQ(VENTRIXARM_Halt(), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(8, 0xD3), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(1, 0x10000100), 0);
    ASSERT_EQ(VENTRIXARM_WriteReg(9, ram), 0);
    ASSERT_GT(VENTRIXARM_SetBPEx(ram + 12, VENTRIXARM_BP_MODE_ARM), 0);
    VENTRIXARM_Go();
    ASSERT_TRUE(waitHalted());
    EXPECT_EQ(VENTRIXARM_ReadReg(0), 0x1234FFFFu);
    EXPECT_EQ(VENTRIXARM_ReadReg(2), 0x1234u);
    EXPECT_EQ(VENTRIXARM_ReadReg(3), 0x34u);
}

TEST_F(SimTest, BigEndianRegistersAnswerByteAndHalfwordReadsInTargetOrder)
{
    openBoard("ColdFire.json");
    uint8_t word[4] = {};
    ASSERT_EQ(VENTRIXARM_ReadMem(0x40000000, 4, word), 0);
    EXPECT_EQ(word[0], 0x40);
    EXPECT_EQ(word[3], 0x01);
    EXPECT_EQ(read8(0x40000003), 0x01);
    EXPECT_EQ(read8(0x40000000), 0x40);
    EXPECT_EQ(read16(0x40000002), 0x0001);
    ASSERT_EQ(VENTRIXARM_WriteU8(0x40000003, 0x05), 0);
    EXPECT_EQ(read32(0x40000000), 0x40000005u);
}

// Polls a register until the bits are set; the number of reads, 0 when never.
int pollBits(uint32_t addr, uint32_t bits)
{
    for (int i = 1; i <= 10000; ++i)
        if ((read32(addr) & bits) == bits)
            return i;
    return 0;
}

TEST_F(SimTest, Topas910InitialisationWaitsForThePllLock)
{
    openBoard("TOPAS910.json");
    VENTRIXARM_ID_DATA ids{};
    ASSERT_EQ(VENTRIXARM_GetIdData(&ids), 0);
    EXPECT_EQ(ids.aId[0], 0x07926031u);
    ASSERT_EQ(VENTRIXARM_WriteU32(0xF005000C, 0x00000007), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(0xF0050010, 0x00000065), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(0xF005000C, 0x00000087), 0);
    EXPECT_EQ(read32(0xF0050008) & 1, 0u);  // not locked yet
    EXPECT_GT(pollBits(0xF0050008, 1), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(0xF0050008, 0x00000002), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(0xF0050004, 0x00000000), 0);
    EXPECT_EQ(read32(0xF0050008), 0x3u);  // the lock bit stays, the written bit reads back
    EXPECT_EQ(read32(0xF0050010), 0x65u);
    VENTRIXARM_ResetPullsRESET(1);
    ASSERT_EQ(VENTRIXARM_Reset(), 0);  // the RESET line returns the clock generator to its reset state
    EXPECT_EQ(read32(0xF0050008), 0u);
}

TEST_F(SimTest, Csb737ClockControllerReportsOscillatorAndPllLock)
{
    openBoard("CSB737.json");
    const uint32_t sr = 0xFFFFFC68;
    EXPECT_EQ(read32(sr), 0x9u);  // oscillator stable, master clock ready
    const std::pair<uint32_t, uint32_t> init[] = {
        {0xFFFFFD44, 0x00008000}, {0xFFFFFC20, 0x00000801}, {0xFFFFFC28, 0x206D9F09},
        {0xFFFFFC2C, 0x20A21F0F}, {0xFFFFFC30, 0x00000102}, {0xFFFFE400, 0x02020202},
        {0xFFFFE404, 0x0D0D0D0D}, {0xFFFFE408, 0x00100010}, {0xFFFFE40C, 0x00041003}};
    for (auto [addr, value] : init) {
        ASSERT_EQ(VENTRIXARM_WriteU32(addr, value), 0);
        if (addr == 0xFFFFFC28) {
            EXPECT_EQ(read32(sr) & 0x2, 0u);  // PLL A not locked yet
        }
    }
    EXPECT_GT(pollBits(sr, 0xF), 0);
    ASSERT_EQ(VENTRIXARM_WriteU32(sr, 0), 0);
    EXPECT_EQ(read32(sr), 0xFu);  // read-only
    for (auto [addr, value] : init)
        EXPECT_EQ(read32(addr), value) << std::hex << addr;
}

class FlashFaults : public SimTest {
protected:
    void SetUp() override { openBoard("ARM7TDMI.json"); }
    const Amd16 flash{0};
};

TEST_F(FlashFaults, SectorThatWillNotEraseEndsWithDq5AndKeepsItsContents)
{
    EXPECT_GT(flash.program(0x4000, 0x0000), 0);
    EXPECT_EQ(simCommand("SimFault TimeScale flash 100"), "");  // 15 s until the chip gives up, at the datasheet's pace
    EXPECT_EQ(simCommand("SimFault EraseFault flash 1"), "");
    EXPECT_EQ(flash.eraseSector(0x4000), -1);
    EXPECT_EQ(read16(0x4000), 0x0000);
    EXPECT_EQ(simCommand("SimFault EraseFault flash 1 0"), "");
    EXPECT_GT(flash.eraseSector(0x4000), 0);
    EXPECT_EQ(read16(0x4000), 0xFFFF);
}

TEST_F(FlashFaults, StuckBitsLockedSectorAndLowSupply)
{
    EXPECT_EQ(simCommand("SimFault StuckBits flash 0x4002 0x81"), "");
    EXPECT_EQ(flash.program(0x4002, 0x0000), -1);
    flash.reset();
    EXPECT_EQ(read16(0x4002), 0x0081);

    EXPECT_EQ(simCommand("SimFault Lock flash 2"), "");
    flash.program(0x6000, 0x0000);
    EXPECT_EQ(read16(0x6000), 0xFFFF);
    flash.unlock();
    flash.cmd(0xAAAA, 0x9090);
    EXPECT_EQ(read16(0x6000 + 4), 1);  // autoselect: sector protected
    flash.reset();

    EXPECT_EQ(simCommand("SimFault LowSupply flash"), "");
    flash.program(0x8000, 0x0000);
    EXPECT_EQ(read16(0x8000), 0xFFFF);  // every write ignored
    EXPECT_EQ(simCommand("SimFault LowSupply flash 0"), "");
    EXPECT_GT(flash.program(0x8000, 0x0000), 0);
    EXPECT_EQ(read16(0x8000), 0x0000);
}

// Shipped boards run at the datasheet's pace (a probe request costs 100 us of
// virtual time): an Am29LV200B sector erase of 0.7 s outlasts 3500 status
// polls of two reads. Tests may ask for a faster or a slower chip.
TEST_F(FlashFaults, EraseTakesTheDatasheetTimeUnlessATestAsksForAnother)
{
    EXPECT_GT(flash.eraseSector(0x8000), 3500);
    EXPECT_EQ(simCommand("SimFault TimeScale flash 100"), "");
    EXPECT_LT(flash.eraseSector(0x8000), 100);
    EXPECT_EQ(simCommand("SimFault TimeScale flash 0.5"), "");
    EXPECT_GT(flash.eraseSector(0x8000), 7000);
}

TEST_F(FlashFaults, CommandErrorsNameTheProblem)
{
    EXPECT_EQ(simCommand("SimFault EraseFault nosuch 1"), "error: No device \"nosuch\" on this board");
    EXPECT_EQ(simCommand("SimFault TimeScale flash fast"),
              "error: Usage: TimeScale <region> <factor> (a positive number: 10 is ten times faster)");
    EXPECT_EQ(simCommand("SimFault EraseFault flash 11").substr(0, 29), "error: Sector number expected");
    EXPECT_EQ(simCommand("SimFault StuckBits flash 0x40000 1"), "error: Usage: StuckBits <region> <offset> <mask>");
    EXPECT_EQ(simCommand("SimFault Melt flash"), "error: Unknown fault \"melt\"");
}

TEST_F(IntelPair, LowSupplySetsTheVoltageBitOfBothChips)
{
    EXPECT_EQ(simCommand("SimFault LowSupply flash"), "");
    w32(kBlock, 0x00400040);
    w32(kBlock, 0x00000000);
    EXPECT_EQ(waitReady(kBlock) & 0x00180018, 0x00180018u);  // low voltage, program error
    w32(kBlock, 0x00500050);
    w32(kBlock, 0x00FF00FF);
    EXPECT_EQ(read32(kBlock), 0xFFFFFFFFu);
}

TEST_F(SimTest, FlashContentsSurviveASimulatorKill)
{
    openBoard("ARM7TDMI.json");
    const Amd16 flash{0};
    EXPECT_GT(flash.program(0x10000, 0xBEEF), 0);
    VENTRIXARM_Close();
    sim_->kill();
    ASSERT_TRUE(sim_->start());
    reopen();
    EXPECT_EQ(read16(0x10000), 0xBEEF);
    EXPECT_EQ(read16(0x10002), 0xFFFF);
}

// Board files with devices, built in-process.
std::unique_ptr<sim::Board> buildBoard(const std::string& memory, const std::filesystem::path& state,
                                       std::string& error)
{
    auto spec = sim::parseBoard(R"({"core": "arm7tdmi", "memory": [)" + memory + "]}", error);
    return spec ? sim::Board::create(*spec, state, error) : nullptr;
}

TEST(BoardDevices, BadDeviceEntriesNameTheRegion)
{
    const auto state = std::filesystem::path(::testing::TempDir()) / "board_devices_errors";
    const std::pair<const char*, const char*> cases[] = {
        {R"({"name": "nor", "kind": "cfi-flash", "base": "0x0", "chip": "no-such-part"})",
         "region \"nor\": unknown flash chip \"no-such-part\" (known: amd-x8-512kb, amd-x16-bottom-256kb, "
         "amd-x16-bottom-2mb, amd-x16-top-2mb, amd-x16-top-4mb, amd-x16-buffered-16mb, intel-x16-buffered-16mb, "
         "intel-x16-bottom-4mb)"},
        {R"({"name": "nor", "kind": "cfi-flash", "base": "0x0", "size": "0x1000", "chip": "amd-x8-512kb"})",
         "region \"nor\": \"size\" does not match the device's size"},
        {R"({"name": "ram", "kind": "ram", "base": "0x0", "size": "0x1000"},
          {"name": "nor", "kind": "cfi-flash", "base": "0x0", "chip": "amd-x8-512kb"})",
         "Could not map region \"nor\" (overlap?)"},
        {R"({"name": "regs", "kind": "registers", "base": "0x0", "size": "0x1000", "registers": [{"offset": "0x3"}]})",
         "region \"regs\": a register needs an aligned \"offset\" inside the block"},
        {R"({"name": "x", "kind": "fpga", "base": "0x0", "size": "0x1000"})", "region \"x\": unknown kind \"fpga\""},
        // Interrupt controllers and timers, and how they are wired.
        {R"({"name": "t", "kind": "sp804-timer", "base": "0x1080"})",
         "region \"t\": base and size must be multiples of 256 bytes"},
        {R"({"name": "t", "kind": "sp804-timer", "base": "0x1000", "clockHz": 0})",
         "region \"t\": \"clockHz\" must be a frequency in Hz"},
        {R"({"name": "t", "kind": "sp804-timer", "base": "0x1000", "interrupt": {"line": 4}})",
         "region \"t\": \"interrupt\" needs a \"controller\" and a \"line\""},
        {R"({"name": "t", "kind": "sp804-timer", "base": "0x1000", "interrupt": {"controller": "vic", "line": 4}})",
         "region \"t\": \"vic\" is no interrupt controller of this board"},
        {R"({"name": "vic", "kind": "pl190-vic", "base": "0x2000"},
          {"name": "t", "kind": "sp804-timer", "base": "0x1000", "interrupt": {"controller": "vic", "line": 32}})",
         "region \"t\": \"vic\" has no interrupt line 32"},
        {R"({"name": "t", "kind": "sp804-timer", "base": "0x1000", "interrupt": {"controller": "core", "line": 2}})",
         "region \"t\": \"core\" has no interrupt line 2"},
        {R"({"name": "vic", "kind": "pl190-vic", "base": "0x2000"},
          {"name": "r", "kind": "registers", "base": "0x1000", "size": "0x100", "interrupt": {"controller": "vic", "line": 1}})",
         "region \"r\": the device requests no interrupts"},
        {R"({"name": "vic", "kind": "pl190-vic", "base": "0x2000"}, {"name": "vic2", "kind": "pl190-vic", "base": "0x3000"})",
         "region \"vic2\": the core has an interrupt controller already"},
        {R"({"name": "r", "kind": "registers", "base": "0x40000000", "size": "0x1000"},
          {"name": "intc", "kind": "coldfire-intc", "base": "0x40000C00"})",
         "regions \"r\" and \"intc\" overlap"},
    };
    for (auto [memory, message] : cases) {
        std::string error;
        EXPECT_FALSE(buildBoard(memory, state, error)) << memory;
        EXPECT_EQ(error, message) << memory;
    }
}

// Devices smaller than a page share it; the probe reaches each, and nothing
// between them.
TEST(BoardDevices, SmallDevicesShareAPage)
{
    const auto state = std::filesystem::path(::testing::TempDir()) / "board_devices_page";
    std::string error;
    auto board = buildBoard(R"({"name": "r", "kind": "registers", "base": "0x40000000", "size": "0x400",
                              "registers": [{"offset": "0x0", "reset": "0x40000001"}]},
                             {"name": "intc", "kind": "coldfire-intc", "base": "0x40000C00"})",
                            state, error);
    ASSERT_TRUE(board) << error;
    uint32_t word = 0;
    ASSERT_TRUE(board->read(0x40000000, reinterpret_cast<uint8_t*>(&word), 4));
    EXPECT_EQ(word, 0x40000001u);
    ASSERT_TRUE(board->read(0x40000C08, reinterpret_cast<uint8_t*>(&word), 4));  // IMRH
    EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_FALSE(board->read(0x40000800, reinterpret_cast<uint8_t*>(&word), 4));
}

TEST(BoardDevices, PersistentFlashKeepsItsContentsAndAGrownStoreReadsErased)
{
    const auto state = std::filesystem::path(::testing::TempDir()) / "board_devices_store";
    std::filesystem::remove_all(state);
    std::filesystem::create_directories(state);
    std::ofstream(state / "nor.bin", std::ios::binary).write("\x12\x34", 2);  // a store from a smaller flash
    std::string error;
    auto board = buildBoard(R"({"name": "nor", "kind": "cfi-flash", "base": "0x0", "chip": "amd-x8-512kb",
                              "persist": true})",
                            state, error);
    ASSERT_TRUE(board) << error;
    std::array<uint8_t, 4> bytes{};
    ASSERT_TRUE(board->read(0, bytes.data(), 4));
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0x12, 0x34, 0xFF, 0xFF}));
    EXPECT_EQ(std::filesystem::file_size(state / "nor.bin"), 0x80000u);
}

// A program on the core drives the flash and polls it: the device's busy time
// passes with the core's own time, which moves on to the end of the busy
// operation once the core does nothing but poll (a few polls, not the
// millions a 0.7 s erase takes at 48 MHz).
TEST_F(SimTest, ProgramOnTheCoreProgramsAndErasesByPollingTheStatus)
{
    openBoard("ARM7TDMI.json");
    const uint32_t ram = 0x200000, sector = 0x8000;
    load(ram, k_flash_amd, sizeof k_flash_amd);
    auto run = [&](uint32_t entry, std::initializer_list<uint32_t> args) { return runFlashRoutine(ram, entry, args); };
    EXPECT_GT(run(0x00, {0, sector + 6, 0xA5A5}), 1);  // polled while busy
    EXPECT_EQ(read16(sector + 6), 0xA5A5);
    EXPECT_GT(run(0x10, {0, sector}), 1);
    EXPECT_EQ(read16(sector + 6), 0xFFFF);
    ASSERT_EQ(simCommand("SimFault EraseFault flash 3"), "");
    EXPECT_EQ(run(0x10, {0, sector}), -1);
}

}  // namespace
}  // namespace ventrix::testing
