/*
 * Tests how the target layer names JTAG devices by their ID, splits the chain's
 * instruction-register bits among them, and checks a detected chain against an expected list. The
 * fake probe's `chain`, `irBefore` and `devicesBefore` fields script what the probe reports.
 * TARGET_DetectChain and TARGET_VerifyChain are then called. The tests also check whether the
 * probe is left open: it is closed after a query made without a connection, and stays open after
 * TARGET_Connect.
 */
#include "TargetTest.h"

#include "target/ScanChain.h"

namespace {

using ScanChainTest = TargetTest;

TEST_F(ScanChainTest, KnownDevicesMatchUnderTheirMask)
{
    struct Case {
        uint32_t id;
        const char* name;
        uint32_t irLen;
    };
    // An ID not in the table yields "Unknown JTAG Device" with an IR length of 0, which is what
    // marks the length as unknown.
    const Case cases[] = {
        {0x3F0F0F0F, "ARM7TDMI Core", 4},  // version and maker bits masked off
        {0x3100E02F, "ARM7TDMI Core", 4},
        {0x0792603F, "ARM926EJ-S Core", 4},
        {0x15B0203F, "ARM920T Core", 4},  // bit 28 is outside the mask
        {0x07B36F0F, "ARM1136 Core", 5},
        {0x4BA00477, "Cortex-M3 Core", 4},
        {0x1970303F, "AVR Core", 4},
        {0x14570041, "ST Flash", 8},
        {0x0457F041, "ST Boundary Scan", 5},
        {0x06410041, "ST TMC", 5},
        {0x12345678, "Unknown JTAG Device", 0},
    };
    for (const Case& c : cases) {
        const KnownJtagDevice device = JTAG_FindKnownDevice(c.id);
        EXPECT_EQ(device.name, c.name) << std::hex << c.id;
        EXPECT_EQ(device.irLen, c.irLen) << std::hex << c.id;
    }
}

TEST_F(ScanChainTest, DetectNamesDevicesAndDerivesMissingIrLengths)
{
    // TDO - unknown - ST boundary scan - [ARM7 target] - unknown - ETB - TDI
    const uint32_t ids[] = {0x11111111, 0x0457F041, 0x3F0F0F0F, 0x22222222, 0x0B900F0F};
    arm.chain = {};
    arm.chain.NumDevices = 5;
    // The total of 23 IR bits is the sum of all five devices' lengths.
    arm.chain.ScanLen = 3 + 5 + 4 + 7 + 4;
    std::copy(std::begin(ids), std::end(ids), arm.chain.aId);
    // Eight IR bits and two devices lie before the target, which gives TAP_Number 2 and an IRLen
    // of 8 for the prefix. The unknown first device gets 8 - 5 (ST boundary scan) = 3. The unknown
    // fourth device gets 23 - 8 - 4 (ARM7) - 4 (ETB) = 7.
    arm.irBefore = 8;
    arm.devicesBefore = 2;

    DetectedChain chain;
    ASSERT_EQ(TARGET_DetectChain(chain), 0);
    EXPECT_EQ(chain.TAP_Number, 2u);
    EXPECT_EQ(chain.IRLen, 8u);
    EXPECT_EQ(chain.devices, (std::vector<JtagDevice>{{"Unknown JTAG Device", 0x11111111, 3},
                                                      {"ST Boundary Scan", 0x0457F041, 5},
                                                      {"ARM7TDMI Core", 0x3F0F0F0F, 4},
                                                      {"Unknown JTAG Device", 0x22222222, 7},
                                                      {"ARM ETB", 0x0B900F0F, 4}}));
    EXPECT_FALSE(TARGET_IsProbeOpen());

    // Two unknown devices on one side stay unknown.
    arm.chain.aId[4] = 0x33333333;
    ASSERT_EQ(TARGET_DetectChain(chain), 0);
    EXPECT_EQ(chain.devices[3].IRLen, 0u);
    EXPECT_EQ(chain.devices[4].IRLen, 0u);
}

TEST_F(ScanChainTest, VerifyComparesCountAndIds)
{
    arm.chain = {};
    arm.chain.NumDevices = 2;
    arm.chain.aId[0] = 0x0457F041;
    arm.chain.aId[1] = 0x3F0F0F0F;
    std::vector<JtagDevice> expected{{"ST Boundary Scan", 0x0457F041, 5}, {"ARM7TDMI Core", 0x3F0F0F0F, 4}};
    // Its address is only used as the owner every message box must carry.
    int dialog = 0;

    EXPECT_EQ(TARGET_VerifyChain(&dialog, expected), 0);
    // IDs are compared with no mask here: 0x4F1F0F0F against 0x3F0F0F0F fails for device 1,
    // counting from 0.
    expected[1].ID = 0x4F1F0F0F;
    EXPECT_EQ(TARGET_VerifyChain(&dialog, expected), -1);
    // A count mismatch is reported as expected 1 against the 2 devices found.
    expected.pop_back();
    EXPECT_EQ(TARGET_VerifyChain(&dialog, expected), -1);

    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Configuration verified successfully");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(boxes[1].text,
              "Id of device 1 does not match configuration. (Expected = 0x4F1F0F0F, Found = 0x3F0F0F0F)");
    EXPECT_EQ(boxes[2].text, "Number of devices does not match configuration. (Expected = 1, Found = 2)");
    for (const auto& box : boxes) {
        EXPECT_EQ(box.owner, &dialog);
    }
    EXPECT_FALSE(TARGET_IsProbeOpen());
}

// After TARGET_Connect, a chain query uses the open connection's probe and does not close it.
TEST_F(ScanChainTest, QueriesKeepTheProbeOfAConnectionOpen)
{
    ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
    DetectedChain chain;
    TARGET_DetectChain(chain);
    EXPECT_TRUE(TARGET_IsProbeOpen());
    EXPECT_FALSE(arm.called("Close"));
}

}  // namespace
