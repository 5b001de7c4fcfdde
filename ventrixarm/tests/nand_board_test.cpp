// The NAND board: its initialisation, the NAND controller driven from the
// probe and by the programming routines on the core, persistence of the
// flash and its injected faults, all through the probe library.

#include "SimTest.h"
#include "nand.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ventrix::testing {
namespace {

constexpr uint32_t kWorkRam = 0x08000000;
constexpr uint32_t kWorkspace = 192;
constexpr uint32_t kBufferOffset = (kWorkspace + sizeof k_nand + 3) & ~3u;
constexpr uint32_t kBuffer = kWorkRam + kBufferOffset;
constexpr uint32_t kNandData = 0x200A8000;
constexpr uint32_t kNandRegs = 0x200B8000;
constexpr uint32_t kCommand = kNandRegs + 0x00, kAddress = kNandRegs + 0x04, kLoad = kNandRegs + 0x08,
                   kWriteOut = kNandRegs + 0x10, kReadIn = kNandRegs + 0x14, kStatus = kNandRegs + 0x48;
constexpr uint32_t kReady = 1u << 0, kFailed = 1u << 3;
constexpr uint32_t kPage = 512;
constexpr int kMaxPolls = 100000;  // the probe polls a bounded number of times

// Entries of the programming routines.
constexpr uint32_t kProgramEntry = 4, kEraseEntry = 6, kReadEntry = 18;

std::vector<uint8_t> pattern(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>((i >> 9) * 31 + i * 7 + seed);
    return v;
}

class NandBoardTest : public SimTest {
protected:
    void SetUp() override
    {
        openBoard("PCM967.json", 50000011);
        ASSERT_TRUE(initBoard()) << "the clock poll of the initialisation never ended";
    }

    // The board initialisation of the NAND board's flash utility; false when its poll never ends.
    static bool initBoard()
    {
        VENTRIXARM_SetSpeed(30);
        VENTRIXARM_SetResetDelay(0);
        VENTRIXARM_ResetPullsRESET(1);
        VENTRIXARM_SetResetType(0);
        VENTRIXARM_Reset();
        for (auto [addr, value] :
             {std::pair{0x400040BCu, 0x0u}, {0x40004050u, 0x140u}, {0x40004040u, 0x3Du}, {0x40004058u, 0x1601Eu}})
            EXPECT_EQ(VENTRIXARM_WriteU32(addr, value), 0);
        int polls = 0;
        while (read32(0x40004058) == 0)
            if (++polls == kMaxPolls)
                return false;
        const uint32_t v = (read32(0x40004044) & ~0x300u) | 0x4u;
        for (uint32_t w : {v, v | 0x100u, v})
            EXPECT_EQ(VENTRIXARM_WriteU32(0x40004044, w), 0);
        for (auto [addr, value] : {std::pair{0x40004048u, 0x2u},
                                   {0x400040C8u, 0x2u},
                                   {0x200B8044u, 0xA25Eu},
                                   {0x200B8030u, 0x0u},
                                   {0x200B8044u, 0xA25Eu},
                                   {0x200B8034u, 0x05142323u},
                                   {0x200B804Cu, 0x1u},
                                   {0x40028004u, 0x80000u}})
            EXPECT_EQ(VENTRIXARM_WriteU32(addr, value), 0);
        VENTRIXARM_SetSpeed(12000);
        return true;
    }

    // The controller driven from the probe, in the routines' sequences.
    static void reg(uint32_t addr, uint32_t value) { ASSERT_EQ(VENTRIXARM_WriteU32(addr, value), 0); }
    static uint32_t waitReady()
    {
        for (int i = 0; i < kMaxPolls; ++i)
            if (const uint32_t s = read32(kStatus); s & kReady)
                return s;
        return 0;
    }
    static void pageAddress(uint32_t page)
    {
        reg(kAddress, 0), reg(kAddress, page & 0xFF), reg(kAddress, (page >> 8) & 0xFF);
    }
    static uint32_t programPage(uint32_t page, const std::vector<uint8_t>& data)
    {
        reg(kCommand, 0x00);  // after a spare area read the pointer would still select the spare area
        reg(kCommand, 0x80);
        pageAddress(page);
        reg(kLoad, 0);
        EXPECT_EQ(VENTRIXARM_WriteMem(kNandData, kPage, data.data()), static_cast<int>(kPage));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(VENTRIXARM_WriteU8(kNandData, 0xFF), 0);
        reg(kWriteOut, 0x110);
        return waitReady();
    }
    // A page read from `column` of the area `pointer` selects (0x00 data, 0x50 spare).
    static std::vector<uint8_t> readPage(uint32_t page, uint32_t bytes = kPage, uint8_t pointer = 0x00)
    {
        reg(kCommand, pointer);
        pageAddress(page);
        reg(kReadIn, 0);
        EXPECT_NE(waitReady(), 0u);
        std::vector<uint8_t> out(bytes);
        EXPECT_EQ(VENTRIXARM_ReadMem(kNandData, bytes, out.data()), 0);
        return out;
    }
    static uint8_t badBlockMarker(uint32_t page) { return readPage(page, 16, 0x50)[5]; }
    static uint32_t eraseBlock(uint32_t block)
    {
        reg(kCommand, 0x60);
        const uint32_t page = block * 32;
        reg(kAddress, page & 0xFF), reg(kAddress, (page >> 8) & 0xFF), reg(kAddress, page >> 16);
        reg(kCommand, 0xD0);
        return waitReady();
    }

    // Runs an entry of the programming routines as the host runs flash routines
    // on an ARM9 (Thumb, system mode, the EmbeddedICE stop window over the
    // image) and returns R0; fails the test when the core does not stop where
    // the host counts the run as ended at the exit.
    static uint32_t runEntry(uint32_t entry, std::initializer_list<std::pair<int, uint32_t>> regs)
    {
        for (auto [r, v] : regs)
            EXPECT_EQ(VENTRIXARM_WriteReg(r, v), 0);
        EXPECT_EQ(VENTRIXARM_WriteReg(8, 0xFF), 0);
        EXPECT_EQ(VENTRIXARM_WriteReg(15, kBuffer - 32), 0);
        EXPECT_EQ(VENTRIXARM_WriteReg(9, kWorkRam + entry), 0);
        for (auto [r, v] : {std::pair{19, 0xFFFFFFFFu},
                            {17, 0x7FFu},
                            {16, kWorkRam},
                            {21, 0xF7u},
                            {20, 0u},
                            {11, 0xFFFFFFFFu},
                            {9, 0xFFFFFFFFu},
                            {13, 0x77u},
                            {12, 0x100u}})
            EXPECT_EQ(VENTRIXARM_WriteICEReg(r, v, 1), 0);
        VENTRIXARM_GoIntDis();
        EXPECT_TRUE(waitHalted(60000));
        VENTRIXARM_WriteICEReg(12, 0, 1);
        VENTRIXARM_WriteICEReg(20, 0, 1);
        const uint32_t pc = VENTRIXARM_ReadReg(9), mode = VENTRIXARM_ReadReg(8) & 0xFF;
        if (mode == 0xD7) {  // the exit's fetch outside the image aborted (no memory there)
            EXPECT_EQ(pc, 0x0Cu);
            EXPECT_EQ(VENTRIXARM_ReadReg(30), kWorkRam + 2);  // abort mode's link register
        } else {
            EXPECT_EQ(pc, kWorkRam - 2);
            EXPECT_EQ(mode, 0xFFu);
        }
        return VENTRIXARM_ReadReg(0);
    }
    void loadRoutines()
    {
        ASSERT_EQ(VENTRIXARM_Halt(), 0);
        load(kWorkRam, k_nand, sizeof k_nand);
    }
    static uint32_t programWithRoutine(uint32_t offset, const std::vector<uint8_t>& data)
    {
        EXPECT_EQ(VENTRIXARM_WriteMem(kBuffer, static_cast<uint32_t>(data.size()), data.data()),
                  static_cast<int>(data.size()));
        return runEntry(kProgramEntry, {{3, offset}, {4, static_cast<uint32_t>(data.size() / 2)}});
    }
    static std::vector<uint8_t> readWithRoutine(uint32_t offset, uint32_t bytes)
    {
        EXPECT_EQ(runEntry(kReadEntry, {{3, offset}, {4, bytes / 2}}), 0u);
        std::vector<uint8_t> out(bytes);
        EXPECT_EQ(VENTRIXARM_ReadMem(kBuffer, bytes, out.data()), 0);
        return out;
    }
};

TEST_F(NandBoardTest, InitialisationEndsItsPollAndTheProbeDrivesTheController)
{
    VENTRIXARM_ID_DATA id{};
    ASSERT_EQ(VENTRIXARM_GetIdData(&id), 0);
    EXPECT_EQ(id.aId[0], 0x17900F0Fu);
    EXPECT_EQ(read32(0x200B8034), 0x05142323u);

    reg(kCommand, 0x90);
    reg(kAddress, 0);
    reg(kReadIn, 2);
    EXPECT_EQ(read32(kStatus), kReady);
    uint8_t ids[2] = {};
    ASSERT_EQ(VENTRIXARM_ReadMem(kNandData, 2, ids), 0);
    EXPECT_EQ(ids[0], 0xEC);
    EXPECT_EQ(ids[1], 0x75);

    const auto a = pattern(kPage, 1), b = pattern(kPage, 2);
    EXPECT_EQ(programPage(0, a), kReady);
    EXPECT_EQ(programPage(32, b), kReady);
    EXPECT_EQ(readPage(0), a);
    EXPECT_EQ(readPage(32), b);
    EXPECT_EQ(readPage(32, 16, 0x50), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(eraseBlock(1), kReady);
    EXPECT_EQ(readPage(32), std::vector<uint8_t>(kPage, 0xFF));
    EXPECT_EQ(readPage(0), a);
}

TEST_F(NandBoardTest, RoutinesOnTheCoreEraseProgramAndReadBack)
{
    loadRoutines();
    // 20000 bytes padded to whole pages: two blocks.
    auto image = pattern(20000, 3);
    image.resize(20480, 0xFF);
    EXPECT_EQ(programPage(40, pattern(kPage, 9)), kReady);  // in block 1, to be erased
    EXPECT_EQ(runEntry(kEraseEntry, {{0, 2}, {1, 0}}), 0u);
    EXPECT_EQ(readPage(40), std::vector<uint8_t>(kPage, 0xFF));
    EXPECT_EQ(programWithRoutine(0, image), 0u);
    EXPECT_EQ(readWithRoutine(0, 20480), image);
    EXPECT_EQ(readPage(39), std::vector<uint8_t>(image.end() - kPage, image.end()));
    EXPECT_EQ(readWithRoutine(3 * kPage, 100),
              std::vector<uint8_t>(image.begin() + 3 * kPage, image.begin() + 3 * kPage + 100));
    // The routine wrote the first spare bytes as 0xFF: the bad block marker is untouched.
    EXPECT_EQ(badBlockMarker(0), 0xFF);

    EXPECT_EQ(runEntry(kEraseEntry, {{0, 1}, {1, 1}}), 0u);
    EXPECT_EQ(readWithRoutine(32 * kPage, kPage), std::vector<uint8_t>(kPage, 0xFF));
    EXPECT_EQ(readPage(31), std::vector<uint8_t>(image.begin() + 31 * kPage, image.begin() + 32 * kPage));
}

TEST_F(NandBoardTest, FlashContentsSurviveASimulatorCrash)
{
    const auto data = pattern(kPage, 5);
    ASSERT_EQ(programPage(2047 * 32 + 31, data), kReady);
    VENTRIXARM_Close();
    sim_->kill();
    ASSERT_TRUE(sim_->start());
    reopen();
    ASSERT_TRUE(initBoard());
    EXPECT_EQ(readPage(2047 * 32 + 31), data);
}

TEST_F(NandBoardTest, InjectedFaultsShowThroughTheProbeAndTheRoutines)
{
    // A page that will not program: status bit 3 from the probe, result 4 from the routine.
    ASSERT_EQ(simCommand("SimFault ProgramFault nand 0x21"), "");
    EXPECT_EQ(programPage(0x21, pattern(kPage, 6)), kReady | kFailed);
    EXPECT_EQ(readPage(0x21), std::vector<uint8_t>(kPage, 0xFF));
    loadRoutines();
    EXPECT_EQ(programWithRoutine(0x20 * kPage, pattern(4 * kPage, 7)), 4u);
    const auto routineData = pattern(4 * kPage, 7);
    EXPECT_EQ(readPage(0x20), std::vector<uint8_t>(routineData.begin(), routineData.begin() + kPage));
    EXPECT_EQ(readPage(0x22), std::vector<uint8_t>(kPage, 0xFF));  // it stopped at the failed page

    // A block that will not erase: the fail bit, and the contents stay.
    ASSERT_EQ(simCommand("SimFault EraseFault nand 1"), "");
    EXPECT_EQ(eraseBlock(1), kReady | kFailed);
    EXPECT_EQ(readPage(0x20).front(), routineData.front());
    ASSERT_EQ(simCommand("SimFault EraseFault nand 1 0"), "");
    EXPECT_EQ(eraseBlock(1), kReady);

    // A bad block: its marker shows in the spare area and outlives an erase.
    ASSERT_EQ(simCommand("SimFault BadBlock nand 5"), "");
    EXPECT_EQ(badBlockMarker(5 * 32), 0x00);
    EXPECT_EQ(badBlockMarker(5 * 32 + 1), 0x00);
    EXPECT_EQ(badBlockMarker(5 * 32 + 2), 0xFF);
    const auto before = pattern(kPage, 8);
    ASSERT_EQ(programPage(4 * 32, before), kReady);
    ASSERT_EQ(programPage(6 * 32, before), kReady);
    EXPECT_EQ(runEntry(kEraseEntry, {{0, 3}, {1, 4}}), static_cast<uint32_t>(-7));  // stops at the bad block
    EXPECT_EQ(read32(kStatus), kReady | kFailed);
    EXPECT_EQ(badBlockMarker(5 * 32), 0x00);
    EXPECT_EQ(readPage(4 * 32), std::vector<uint8_t>(kPage, 0xFF));
    EXPECT_EQ(readPage(6 * 32), before);

    EXPECT_EQ(simCommand("SimFault EraseFault nand 2048"), "error: Block number expected (0 to 2047)");
}

}  // namespace
}  // namespace ventrix::testing
