// Flash identification on the simulated parts: a bank without a device from
// the list reads CFI or, without it, is probed; the auto-detected device gets
// the real part's algorithm and sectors (as its datasheet gives them) and the
// list device of its ID, and the chips are left reading their array.
#include "FlashSimTest.h"
#include "SectorRuns.h"

#include "flash/Identification.h"
#include "platform/Text.h"
#include "project/DeviceLists.h"

#include <array>

namespace {

constexpr uint32_t KB = 1024;

// A real part as its datasheet and the device list know it.
struct Part {
    uint8_t algorithm;
    uint32_t id;
    std::vector<SectorRun> geometry;  // in address order
    const char* device;               // the list device of that ID
};

const Part kAm29lv160db{1, 0x12249, {{1, 16 * KB}, {2, 8 * KB}, {1, 32 * KB}, {31, 64 * KB}}, "AMD Am29LV160DB"};
const Part kAm29lv200bb{1, 0x122BF, {{1, 16 * KB}, {2, 8 * KB}, {1, 32 * KB}, {3, 64 * KB}}, "AMD Am29LV200BB"};
const Part kAm29lv320dt{1, 0x122F6, {{63, 64 * KB}, {8, 8 * KB}}, "AMD Am29LV320DT"};
const Part kS29gl128p{16, 0x1227E, {{128, 128 * KB}}, "Spansion S29GL128P"};
const Part k28f320c3b{2, 0x8988C5, {{8, 8 * KB}, {63, 64 * KB}}, "Intel 28F320C3B"};
const Part k28f128j3{10, 0x890018, {{128, 128 * KB}}, "Intel 28F128J3"};

struct Board {
    const char* file;  // in the flash tests' boards folder
    uint32_t serial;
};

constexpr Board kIdentBoard{"ident_ARM926.json", 50000020};
constexpr Board kCfiBoard{"CFI_ARM926.json", 50000012};

struct IdentCase {
    const char* name;
    Board board;
    uint32_t configCode;  // the wiring, with entry 0's algorithm before identification
    uint32_t base;
    bool cfi;  // the part answers the CFI query
    const Part* part;
};

void PrintTo(const IdentCase& c, std::ostream* os)
{
    *os << c.name;
}

const IdentCase kCases[] = {
    {"Am29LV160DB", kIdentBoard, 111600, 0x21000000, true, &kAm29lv160db},
    {"TwoAm29LV160DB", kIdentBoard, 121600, 0x22000000, true, &kAm29lv160db},
    {"Am29LV320DTTopBoot", kIdentBoard, 111600, 0x23000000, true, &kAm29lv320dt},
    {"S29GL128PWriteBuffer", kCfiBoard, 111600, 0x31000000, true, &kS29gl128p},
    {"F28F320C3B", kIdentBoard, 111600, 0x40000000, true, &k28f320c3b},
    {"TwoF28F320C3B", kIdentBoard, 121600, 0x41000000, true, &k28f320c3b},
    {"F28F128J3", kCfiBoard, 111600, 0x40000000, true, &k28f128j3},
    {"TwoF28F128J3", kCfiBoard, 121600, 0x42000000, true, &k28f128j3},
    // Without CFI the sectors come from the list device of the ID.
    {"Am29LV200BBWithoutCfi", kIdentBoard, 111600, 0x24000000, false, &kAm29lv200bb},
    {"TwoAm29LV200BBWithoutCfi", kIdentBoard, 121600, 0x25000000, false, &kAm29lv200bb},
    {"F28F320C3BWithoutCfi", kIdentBoard, 111600, 0x42000000, false, &k28f320c3b},
    {"TwoF28F320C3BWithoutCfi", kIdentBoard, 121600, 0x43000000, false, &k28f320c3b},
};

class IdentificationSimTest : public FlashSimTest {
protected:
    void SetUp() override
    {
        FlashSimTest::SetUp();
        const auto list = ventrix::testing::PrivateSimulator::programDir() / "ETC/Solvane/Flash.csv";
        ASSERT_EQ(FLASHLIST_Load(list.c_str()), 0) << LOG_GetText();
        FLASHLIST_ClearSectors(0);
        LOG_BeginOp("Connecting ...");
    }

    void TearDown() override
    {
        LOG_EndOp("");
        FLASHLIST_Parse("header\n");
        FlashSimTest::TearDown();
    }

    void Start(const Board& board, uint32_t configCode, uint32_t base)
    {
        StartBoard(std::string(FLASH_TEST_BOARDS) + "/" + board.file, board.serial, false);
        t.api = &TARGET_Api();
        t.report = &FLASH_LogReport();
        t.configCode = configCode;
        t.base = base;
    }

    bool logHas(const std::string& text) const { return LOG_GetText().find(text) != std::string::npos; }

    FlashTarget t;
};

class IdentifiesThePart : public IdentificationSimTest, public testing::WithParamInterface<IdentCase> {};

TEST_P(IdentifiesThePart, AutoDetectedDeviceIsTheRealPart)
{
    const IdentCase& c = GetParam();
    Start(c.board, c.configCode, c.base);
    ASSERT_FALSE(HasFatalFailure());

    CfiBuffer cfi{};
    const int read = FLASH_ReadCfi(t, cfi, true);
    if (c.cfi) {
        EXPECT_EQ(read, FLASH_IDENT_FOUND);
    } else {
        EXPECT_EQ(read, FLASH_IDENT_NONE);
        EXPECT_EQ(FLASH_DetectFlash(t), FLASH_IDENT_FOUND);
    }
    EXPECT_FALSE(LOG_HasError()) << LOG_GetSummary();

    const FlashDevice detected = *FLASHLIST_Get(0);
    const Part& part = *c.part;
    EXPECT_EQ(detected.algorithm, part.algorithm);
    EXPECT_EQ(detected.sectors, SectorsOf(part.geometry));
    EXPECT_EQ(t.configCode / 100000, part.algorithm);
    const uint32_t chips = c.configCode / 10000 % 10;
    for (uint32_t chip = 0; chip < chips; ++chip) {
        EXPECT_TRUE(logHas(TEXT_Printf("Flash ID (Chip %u) = 0x%.4X\r\n", chip, part.id))) << LOG_GetText();
    }
    EXPECT_TRUE(logHas(TEXT_Printf("Matching flash chip found: \"%s\"", part.device))) << LOG_GetText();
    const FlashDevice listed = *FLASHLIST_Get(FLASHLIST_FindNextById(1, part.id, false));
    EXPECT_EQ(detected.sectorErase, listed.sectorErase);
    EXPECT_EQ(detected.softLock, listed.softLock);

    // Every chip reads its (erased) array again.
    std::array<uint8_t, 64> array{}, erased{};
    erased.fill(0xFF);
    ASSERT_EQ(TARGET_Api().ReadMem(c.base, array.size(), array.data()), 0);
    EXPECT_EQ(array, erased);
}

INSTANTIATE_TEST_SUITE_P(Parts, IdentifiesThePart, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<IdentCase>& param) { return std::string(param.param.name); });

// A part in byte mode does not take the x8 query; detection has no probe for
// an 8-bit bank.
TEST_F(IdentificationSimTest, EightBitBankWithoutAnsweringCfiIsNotDetected)
{
    Start(kIdentBoard, 110800, 0x20000000);
    ASSERT_FALSE(HasFatalFailure());
    CfiBuffer cfi{};
    EXPECT_EQ(FLASH_ReadCfi(t, cfi, true), FLASH_IDENT_NONE);
    EXPECT_EQ(FLASH_DetectFlash(t), FLASH_IDENT_FAILED);
    EXPECT_EQ(LOG_GetSummary(),
              "Detect flash memory: Unsupported flash type / bus width (110800).\nFailed to detect flash memory");
}

}  // namespace
