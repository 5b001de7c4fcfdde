// Device faults of the simulated CFI chips end in the algorithm's error
// text, never in success.
#include "FlashSimTest.h"

#include "datafile/MemArea.h"
#include "flash/Dispatch.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

struct FaultCase {
    uint32_t configCode;
    const char* region;
    uint32_t base;
    uint32_t sectorSize;
    const char* fault;  // SimFault command with the region in %s; sector numbers are the chip's
    bool program;       // program sector 1, else erase it
    const char* error;
};

const FaultCase kFaults[] = {
    {1611600, "amdbuf16", 0x31000000, 0x20000, "EraseFault %s 1", false,
     "Failed to erase sector 1 @ address 0x31020000 (erase error)"},
    {111600, "amd16", 0x21000000, 0x10000, "EraseFault %s 4", false,
     "Timeout while erasing sector, core does not stop"},
    {211600, "intel16", 0x40000000, 0x20000, "EraseFault %s 1", false,
     "Failed to erase sector 1 @ address 0x40020000 (Algo2: Unspecified error #32)"},
    {1611600, "amdbuf16", 0x31000000, 0x20000, "StuckBits %s 0x20001 0x80", true,
     "Programming failed @ address 0x3102001E (program error)"},
    {111600, "amd16", 0x21000000, 0x10000, "StuckBits %s 0x10001 0x80", true,
     "Timeout while programming, core does not stop"},
    {1011600, "intel16", 0x40000000, 0x20000, "StuckBits %s 0x20001 0x80", true,
     "Programming failed @ address 0x40020000 (Algo10: Unspecified error #16)"},
    {111600, "amd16", 0x21000000, 0x10000, "Lock %s 4", true,
     "Programming failed @ address 0x21010000 (item verification error)"},
    {211600, "intel16", 0x40000000, 0x20000, "Lock %s 1", true,
     "Programming failed @ address 0x40020000 (Algo2: Block Lock-Bit detected)"},
    {1610800, "amdbuf8", 0x30000000, 0x20000, "LowSupply %s 1", true,
     "Programming failed @ address 0x30020000 (item verification error)"},
    {221600, "intel16x2", 0x42000000, 0x40000, "LowSupply %s 1", true,
     "Programming failed @ address 0x42040000 (Algo2: Low programming voltage)"},
    // A chip that never finishes: its erase is slowed beyond the time-out.
    {1611600, "amdbuf16", 0x31000000, 0x20000, "TimeScale %s 0.0001", false,
     "Timeout while erasing sector, core does not stop"},
};

class FaultSimTest : public FlashSimTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultSimTest, EndsInTheAlgorithmsErrorText)
{
    const FaultCase& c = GetParam();
    StartBoard(std::string(FLASH_TEST_BOARDS) + "/CFI_ARM926.json", 50000012, false);
    ASSERT_EQ(Exec(std::string("SimFault TimeScale ") + c.region + " 100"), "");
    char fault[128];
    std::snprintf(fault, sizeof fault, c.fault, c.region);
    ASSERT_EQ(Exec(std::string("SimFault ") + fault), "");

    FlashTarget t;
    t.api = &TARGET_Api();
    t.report = &report;
    t.configCode = c.configCode;
    t.base = c.base;
    t.useRAM = true;
    t.ramAddr = 0x00300000;
    t.ramSize = 0x20000;
    // Short where the run's time-out is the expected end, ample elsewhere so
    // that a loaded machine does not end the run first.
    const bool runsOut = std::string_view(c.error).starts_with("Timeout while");
    t.timeouts.program = t.timeouts.erase = runsOut ? 1500 : 60000;
    for (uint32_t i = 0; i < 4; ++i) {
        t.sectors.push_back({c.base + i * c.sectorSize, c.sectorSize});
    }
    if (c.program) {
        MemAreaPtr image = MEMAREA_Create();
        ASSERT_EQ(MEMAREA_AddFilled(*image, c.base + c.sectorSize, 0x40, 0x00), 0);
        EXPECT_EQ(FLASH_Program(t, *image), -1);
    } else {
        EXPECT_EQ(FLASH_EraseSector(t, 1), -1);
    }
    const std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().substr(0, errors.back().find('\n')), c.error) << testing::PrintToString(errors);
}

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.configCode << " " << c.fault;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSimTest, testing::ValuesIn(kFaults));

// The board has 32 KB of RAM fitted where the project says 128 KB: the RAM
// check finds the wrap, says so, and programming plans its buffer in the RAM
// there is (a buffer in the missing RAM would overwrite the image).
TEST_F(FlashSimTest, SmallerRamThanTheProjectSaysIsFoundAndProgrammedWith)
{
    StartBoard(std::string(FLASH_TEST_BOARDS) + "/CFI_ARM926.json", 50000012, false);
    ASSERT_EQ(Exec("SimFault TimeScale amd16 100"), "");
    ASSERT_EQ(Exec("SimFault RamSize sram 0x8000"), "");

    FlashTarget t;
    t.api = &TARGET_Api();
    t.report = &report;
    t.configCode = 111600;
    t.base = 0x21000000;
    t.sectors = {{0x21010000, 0x10000}, {0x21020000, 0x10000}};
    t.useRAM = true;
    t.ramAddr = 0x00300000;
    t.ramSize = 0x20000;
    t.timeouts = {60000, 60000, 60000, 60000};
    std::vector<uint8_t> bytes(0x18000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    MemAreaPtr image = MEMAREA_Create();
    ASSERT_EQ(MEMAREA_AddData(*image, 0x21010000, bytes), 0);
    ASSERT_EQ(FLASH_Program(t, *image), 0) << testing::PrintToString(Errors());
    EXPECT_NE(std::ranges::find(report.lines, "RAM check found 32 KB target RAM instead of 128 KB"), report.lines.end())
        << testing::PrintToString(report.lines);

    std::vector<uint8_t> flash(bytes.size());
    ASSERT_GE(TARGET_Api().ReadMem(0x21010000, static_cast<uint32_t>(flash.size()), flash.data()), 0);
    EXPECT_TRUE(flash == bytes);
}

}  // namespace
