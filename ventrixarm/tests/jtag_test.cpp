// The JTAG chain: identification, position of the core, raw scans.

#include "SimTest.h"

namespace ventrix::testing {
namespace {

class JtagTest : public SimTest {
protected:
    void SetUp() override { openBoard("ARM926.json"); }  // ETB (TDO side) + ARM926EJ-S
};

TEST_F(JtagTest, ChainIdentification)
{
    VENTRIXARM_ID_DATA id{};
    ASSERT_EQ(VENTRIXARM_GetIdData(&id), 0);
    EXPECT_EQ(id.NumDevices, 2);
    EXPECT_EQ(id.ScanLen, 8);
    EXPECT_EQ(id.aId[0], 0x2B900F0Fu);
    EXPECT_EQ(id.aId[1], 0x0792603Fu);
    EXPECT_EQ(id.aScanRead[1], 5);
    EXPECT_EQ(VENTRIXARM_JTAG_GetDeviceId(1), 0x0792603Fu);
    EXPECT_EQ(VENTRIXARM_JTAG_GetDeviceId(7), 0u);
}

TEST_F(JtagTest, AutomaticAndExplicitCorePosition)
{
    VENTRIXARM_ConfigJTAG(0, 0);
    int irPre = -1, drPre = -1;
    ASSERT_EQ(VENTRIXARM_GetConfigData(&irPre, &drPre), 0);
    EXPECT_EQ(irPre, 4);
    EXPECT_EQ(drPre, 1);
    EXPECT_EQ(VENTRIXARM_JTAG_GetDeviceId(-1), 0x0792603Fu);
    VENTRIXARM_ConfigJTAG(4, 1);
    uint8_t b;
    EXPECT_EQ(VENTRIXARM_ReadMem(0x300000, 1, &b), 0);
    static int warnings;
    warnings = 0;
    VENTRIXARM_SetWarnOutHandler([](const char*) { ++warnings; });
    VENTRIXARM_ConfigJTAG(0, 1);  // no core at this position
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(VENTRIXARM_ReadMem(0x300000, 1, &b), -1);
    VENTRIXARM_SetWarnOutHandler(nullptr);
    VENTRIXARM_JTAG_DEVICE_CONF devs[2] = {{sizeof(VENTRIXARM_JTAG_DEVICE_CONF), 4, 0, 0x2B900F0F, "ETB"},
                                           {sizeof(VENTRIXARM_JTAG_DEVICE_CONF), 4, 0, 0x0792603F, "Core"}};
    EXPECT_EQ(VENTRIXARM_JTAG_ConfigDevices(2, devs), 0);
    devs[0].IRLen = 0;
    EXPECT_EQ(VENTRIXARM_JTAG_ConfigDevices(2, devs), -1);
}

TEST_F(JtagTest, RawScansReadTheIdcodeThroughTheTap)
{
    VENTRIXARM_ConfigJTAG(0, 0);
    ASSERT_EQ(VENTRIXARM_StoreCmd(14), 0);  // IDCODE
    int pos = VENTRIXARM_StoreData(0, 32);
    ASSERT_EQ(VENTRIXARM_WriteBits(), 0);
    EXPECT_EQ(VENTRIXARM_JTAG_GetU32(pos), 0x0792603Fu);
    // The same with explicit instruction bits and a TDO buffer.
    uint8_t ir = 14, tdi[4] = {}, tdo[4] = {};
    ASSERT_EQ(VENTRIXARM_JTAG_StoreInst(&ir, 4), 0);
    ASSERT_GE(VENTRIXARM_JTAG_WriteData(tdi, tdo, 32), 0);
    VENTRIXARM_JTAG_SyncBits();
    EXPECT_EQ(tdo[0] | tdo[1] << 8 | tdo[2] << 16 | static_cast<uint32_t>(tdo[3]) << 24, 0x0792603Fu);
    // In BYPASS both devices are one bit long: the data comes back two clocks late.
    ASSERT_EQ(VENTRIXARM_StoreCmd(15), 0);
    pos = VENTRIXARM_StoreData(0xA5, 8);
    ASSERT_EQ(VENTRIXARM_WriteBits(), 0);
    EXPECT_EQ(VENTRIXARM_JTAG_GetU32(pos + 2) & 0x3F, 0xA5u & 0x3F);
    // Raw TMS bits: Test-Logic-Reset and back to Run-Test/Idle, then scans go on.
    VENTRIXARM_StoreBits(0x1F, 0, 6);
    ASSERT_EQ(VENTRIXARM_StoreCmd(14), 0);
    pos = VENTRIXARM_StoreData(0, 32);
    VENTRIXARM_JTAG_SyncBits();
    EXPECT_EQ(VENTRIXARM_JTAG_GetU32(pos), 0x0792603Fu);
}

}  // namespace
}  // namespace ventrix::testing
