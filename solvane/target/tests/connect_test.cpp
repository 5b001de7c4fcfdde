/*
 * Tests connecting to and disconnecting from a target through TARGET_Connect, with the fixture's
 * fake probe scripted per case and the project settings edited before each attempt. ConnectTest
 * presets a two-stage fixed speed, an ARM7 core ID check and a 16-bit NOR flash with a full ID
 * check. It also installs hooks that record flash identification, target restore and release. Most
 * tests loop over a case table: they reopen the log buffer before each connect so that only that
 * attempt's lines are examined, and they disconnect after each case so the next connect is not
 * skipped as already connected.
 */
#include "TargetTest.h"

#include "frame/Status.h"
#include "project/GlobalSettings.h"
#include "project/InitSequence.h"

#include <cstdlib>

namespace {

// kArm7Id is both the core ID the project expects and the ID the default chain reports. kNorId
// matches the NOR16 entry's ID in the fixture's flash list.
constexpr uint32_t kArm7Id = 0x3F0F0F0F;
constexpr uint32_t kNorId = 0x00011234;

class ConnectTest : public TargetTest {
protected:
    void SetUp() override
    {
        TargetTest::SetUp();
        ProjectConnection connection = PROJECT_GetConnection();
        // Speed0 applies before the init sequence and Speed1 after it, which is why the full log
        // shows 30 kHz and then 4000 kHz.
        connection.Speed0 = 30;
        connection.Speed1 = 4000;
        connection.UseMaxSpeed0 = connection.UseMaxSpeed1 = 0;
        PROJECT_SetConnection(connection);
        ProjectCPU cpu = PROJECT_GetCPU();
        cpu.Core = VENTRIXARM_CORE_ARM7TDMI;
        cpu.CheckCoreID = 1;
        cpu.CoreID = kArm7Id;
        PROJECT_SetCPU(cpu);
        ProjectFlash flash = PROJECT_GetFlash();
        flash.DeviceIndex = FLASHLIST_FindByName("NOR16");
        flash.BaseAddr = 0x01000000;
        flash.OrgNumBits = 16;
        flash.OrgNumChips = 1;
        // CheckId 3 compares the whole ID. The cases in FlashIdIsComparedAsCheckIdAsks show that 1
        // compares only the manufacturer part and 2 only the product part.
        flash.CheckId = 3;
        PROJECT_SetFlash(flash);
        UseChain(VENTRIXARM_DEV_FAMILY_ARM7, {kArm7Id}, 4);
        // Discards the exit handler. ProgramExitDisconnectsAndNeverOpensAgain installs a hook that
        // keeps it.
        hooks.registerExit = [](void (*)()) {};
        // Records base plus chip index and answers chipIds[chip], or 0 past the list. Chip 0 at
        // 0x01000000 records 0x01000000 and answers kNorId.
        hooks.identifyFlash = [this](uint32_t, uint32_t base, int chip) {
            identified.push_back(base + static_cast<uint32_t>(chip));
            return chip < static_cast<int>(chipIds.size()) ? chipIds[static_cast<size_t>(chip)] : 0;
        };
        hooks.restoreTarget = [this] { ++restored; };
        hooks.released = [this] { ++released; };
        TARGET_SetHooks(hooks);
    }

    // Replaces the fake's scan chain with ids, giving each device a scan length of 4 and storing
    // scanSelect in the first aScanRead entry.
    void UseChain(int family, std::vector<uint32_t> ids, uint8_t scanSelect)
    {
        arm.family = family;
        arm.chain = {};
        arm.chain.NumDevices = static_cast<int32_t>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            arm.chain.aId[i] = ids[i];
            arm.chain.aScanLen[i] = 4;
        }
        arm.chain.aScanRead[0] = scanSelect;
    }

    template <typename Change>
    static void EditCPU(Change change)
    {
        // Reads the settings into a local, applies change and writes them back, so a caller
        // touches only the fields it names.
        ProjectCPU cpu = PROJECT_GetCPU();
        change(cpu);
        PROJECT_SetCPU(cpu);
    }
    template <typename Change>
    static void EditFlash(Change change)
    {
        ProjectFlash flash = PROJECT_GetFlash();
        change(flash);
        PROJECT_SetFlash(flash);
    }
    template <typename Change>
    static void EditConnection(Change change)
    {
        ProjectConnection connection = PROJECT_GetConnection();
        change(connection);
        PROJECT_SetConnection(connection);
    }

    // An MCU with internal flash whose algorithm needs the CPU clock.
    static void UseClockedMcu(uint32_t selectedHz, bool autoSpeed)
    {
        // ClockSpeed is in Hz, and RAMAddr is the address the tests expect MeasureCPUSpeed to
        // receive. CheckId 0 keeps the flash ID check out of the clock cases.
        EditCPU([&](ProjectCPU& cpu) {
            cpu.McuIndex = MCULIST_FindByName("Test CHIP");
            cpu.HasInternalFlash = 1;
            cpu.UseRAM = 1;
            cpu.RAMAddr = 0x40000000;
            cpu.ClockSpeed = selectedHz;
            cpu.UseAutoSpeed = autoSpeed ? 1 : 0;
        });
        EditFlash([](ProjectFlash& flash) { flash.CheckId = 0; });
    }

    // TARGET_Connect returns true on failure, so ASSERT_FALSE(ConnectFails()) asserts a successful
    // connect.
    bool ConnectFails() { return TARGET_Connect(); }

    TargetHooks hooks;
    // One chip answering the expected ID, so the default connect passes the flash check.
    std::vector<uint32_t> chipIds{kNorId};
    std::vector<uint32_t> identified;
    int restored = 0;
    int released = 0;
};

TEST_F(ConnectTest, Arm7ConnectLogsEveryStepAndFillsTheStatusBar)
{
    ASSERT_FALSE(ConnectFails());

    EXPECT_TRUE(TARGET_IsConnected());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Connecting ...",
                              "Connecting via USB to Ventrix device 0",
                              "Ventrix firmware: V4.12 (Ventrix Sim compiled Dec 13 2026)",
                              "JTAG speed: 30 kHz (Fixed)",
                              "Initializing CPU core (Init sequence) ...",
                              "Executing Reset (0, 0 ms)",
                              "Initialized successfully",
                              "JTAG speed: 4000 kHz (Fixed)",
                              "Ventrix found 1 JTAG device. Core ID: 0x3F0F0F0F (ARM7)",
                              "Flash ID (Chip 0) = 0x11234 (Verified)",
                              "Connected successfully",
                          }))
        << LOG_GetText();
    // Only the calls listed here are kept from the record, in order. Other calls may come in
    // between, but the listed ones must appear exactly in this order and number.
    const std::vector<ProbeCall> steps{{"SetLogFile", {nullptr}}, {"SelectUSB", {0}},           {"OpenEx", {}},
                                       {"TIF_Select", {0}},       {"CORE_Select", {0x7000000}}, {"ConfigJTAG", {0, 0}},
                                       {"SetEndian", {0}},        {"SetSpeed", {30}},           {"Reset", {}},
                                       {"SetSpeed", {4000}}};
    std::vector<ProbeCall> made;
    const std::vector<ProbeCall> calls = arm.calls();
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(made),
                 [&](const ProbeCall& call) { return std::find(steps.begin(), steps.end(), call) != steps.end(); });
    EXPECT_EQ(made, steps);
    EXPECT_FALSE(arm.called("Halt"));  // the init sequence starts with a reset
    // A single chip is identified, at the flash base.
    EXPECT_EQ(identified, std::vector<uint32_t>{0x01000000});
    EXPECT_EQ(STATUS_GetText(0), "Ready");
    EXPECT_EQ(STATUS_GetText(1), "Connected");
    EXPECT_EQ(STATUS_GetText(2), "Core Id: 0x3F0F0F0F");
    EXPECT_EQ(STATUS_GetText(3), "Speed: 4000 kHz");

    // Connected already: nothing happens.
    arm.clearCalls();
    // A second connect while connected must make no probe calls at all.
    EXPECT_FALSE(ConnectFails());
    EXPECT_TRUE(arm.calls().empty());
}

TEST_F(ConnectTest, EachCoreKindConnectsWithItsIdentityLine)
{
    struct Case {
        int family;
        std::vector<uint32_t> chain;
        uint8_t scanSelect;
        const char* line;  // nullptr: no core ID line
        const char* status;
    };
    const Case cases[] = {
        {VENTRIXARM_DEV_FAMILY_ARM9,
         {0x0792603F, 0x0B900F0F},
         5,
         "Ventrix found 2 JTAG devices. Core ID: 0x0792603F (ARM9)",
         "Core Id: 0x0792603F"},
        {VENTRIXARM_DEV_FAMILY_CM3,
         {0x3BA00477},
         0,
         "Ventrix found 1 JTAG device. Core ID: 0x3BA00477 (Cortex-M3)",
         "Core Id: 0x3BA00477"},
        {VENTRIXARM_DEV_FAMILY_CF, {0x0123401D}, 0, nullptr, "Core Id: 0x00000000"},
    };
    // The check is off so that each chain's ID need not match the project's ARM7 ID.
    EditCPU([](ProjectCPU& cpu) { cpu.CheckCoreID = 0; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        UseChain(c.family, c.chain, c.scanSelect);
        LOG_CloseBuffer();
        LOG_OpenBuffer();
        ASSERT_FALSE(ConnectFails()) << LOG_GetText();
        const std::string text = LOG_GetText();
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << text;
        } else {
            EXPECT_EQ(text.find("Core ID"), std::string::npos) << text;
        }
        EXPECT_EQ(STATUS_GetText(2), c.status);
        // Disconnecting lets the next case connect afresh.
        TARGET_Disconnect();
    }
}

TEST_F(ConnectTest, SpeedFollowsAutoFixedAndAdaptiveSettings)
{
    struct Case {
        bool useMax;
        bool adaptive;
        bool probeAdaptive;
        std::vector<std::string> lines;
        const char* status;
    };
    // Only slot 1 changes. Max speed logs the fake's 12000 kHz as Auto, and supported adaptive
    // clocking replaces the speed line. Unsupported adaptive clocking keeps the 4000 kHz set just
    // before and logs the warning first.
    const Case cases[] = {
        {true, false, true, {"JTAG speed: 12000 kHz (Auto)"}, "Speed: 12000 kHz"},
        {false, false, true, {"JTAG speed: 4000 kHz (Fixed)"}, "Speed: 4000 kHz"},
        {false, true, true, {"Using adaptive clocking instead of fixed JTAG speed"}, "Adaptive clocking"},
        {false,
         true,
         false,
         {"The connected Ventrix does not support adaptive clocking", "JTAG speed: 4000 kHz (Fixed)"},
         "Speed: 4000 kHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EditConnection([&](ProjectConnection& connection) {
            connection.UseMaxSpeed1 = c.useMax;
            connection.UseAdaptive1 = c.adaptive;
        });
        arm.adaptiveClocking = c.probeAdaptive;
        LOG_CloseBuffer();
        LOG_OpenBuffer();
        ASSERT_FALSE(ConnectFails()) << LOG_GetText();
        const auto lines = LogLines();
        // Looking after "Initialized successfully" isolates the slot 1 lines from the 30 kHz line
        // logged for slot 0.
        const auto after = std::find(lines.begin(), lines.end(), "Initialized successfully");
        ASSERT_NE(after, lines.end());
        EXPECT_EQ(std::vector<std::string>(after + 1, after + 1 + static_cast<long>(c.lines.size())), c.lines);
        EXPECT_EQ(STATUS_GetText(3), c.status);
        TARGET_Disconnect();
    }
}

TEST_F(ConnectTest, MeasuredClockIsComparedWithTheSelectedOne)
{
    struct Case {
        bool autoSpeed;
        int measured;
        bool connects;
        const char* line;
        uint32_t clock;
    };
    // The selected clock is 72000 kHz. Measuring 63000 kHz passes, while 50400 and 86400 kHz,
    // which are 70% and 120% of 72000, draw warnings. The three -1 rows check three separate lines
    // from the same failing attempt. With auto speed the measured value becomes the clock, and 0
    // or -1 fails the connect.
    const Case cases[] = {
        {false, 63000000, true, "CPU clock frequency: 72000 kHz (Measured: 63000 kHz)", 72000000},
        {false, 50400000, true,
         "WARNING: Measured CPU clock frequency is lower than selected. (Measured: 50400 kHz, Selected: 72000 kHz)",
         72000000},
        {false, 86400000, true,
         "WARNING: Measured CPU clock frequency is higher than selected. (Measured: 86400 kHz, Selected: 72000 kHz)",
         72000000},
        {false, -1, true, "WARNING: Failed to measure CPU clock frequency", 72000000},
        {false, -1, true, "CPU clock frequency: 72000 kHz (Not verified)", 72000000},
        {false, -1, true, "Failed to measure the CPU clock (RAM @ 0x40000000)", 72000000},  // the library's text
        {false, 0, true, "CPU clock frequency: 72000 kHz", 72000000},  // no measurement on this core
        {true, 48000000, true, "CPU clock frequency: 48000 kHz (Auto detected)", 48000000},
        {true, 0, false, "ERROR: Auto detection of CPU clock frequency is not supported for this core", 0},
        {true, -1, false, "ERROR: Failed to measure CPU clock frequency", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UseClockedMcu(72000000, c.autoSpeed);
        if (c.measured < 0) {
            // Scripts a failing result together with the error text the library reports.
            arm.script.MeasureCPUSpeed.fails(c.measured, "Failed to measure the CPU clock (RAM @ 0x40000000)");
        } else {
            arm.script.MeasureCPUSpeed.returns(c.measured);
        }
        LOG_CloseBuffer();
        LOG_OpenBuffer();
        EXPECT_EQ(ConnectFails(), !c.connects);
        EXPECT_TRUE(Logged(c.line)) << LOG_GetText();
        // The measurement always uses the project's RAM address with 0 as the second argument.
        EXPECT_TRUE(arm.called("MeasureCPUSpeed", {0x40000000, 0}));
        if (c.connects) {
            EXPECT_EQ(TARGET_GetClock(), c.clock);
        } else {
            // A failed auto-detection logs no clock line at all.
            EXPECT_EQ(LOG_GetText().find("CPU clock frequency:"), std::string::npos);
        }
        TARGET_Disconnect();
    }
}

TEST_F(ConnectTest, ClockIsNotMeasuredWithoutAnAlgorithmThatNeedsIt)
{
    // Re-parsing the list swaps the internal flash entry for one whose algorithm takes no clock
    // value. The clock then stays 0 and is neither measured nor logged.
    UseClockedMcu(72000000, false);
    // The MCU's flash with an algorithm that takes no clock value.
    FLASHLIST_Parse("header\n"
                    "Test;NOR16;00011234;000100AB;0;1;0;16;1;1;0;0;0;0;0;0;0;0;2;0;0;\"10000[8];\"\n"
                    "Test;Internal;0;0;1;17;0;32;1;1;0;0;0;0;0;0;0;0;2;0;0;\"2000[16];\"\n");
    ASSERT_FALSE(ConnectFails());
    EXPECT_EQ(TARGET_GetClock(), 0u);
    EXPECT_FALSE(arm.called("MeasureCPUSpeed", {0x40000000, 0}));
    EXPECT_EQ(LOG_GetText().find("CPU clock"), std::string::npos);
}

TEST_F(ConnectTest, CoreIdRules)
{
    struct Case {
        bool check;
        uint32_t id;
        bool connects;
        const char* line;  // nullptr: neither error nor warning
    };
    // With the check on, 0x3F0F0F0E and 0xFFFFFFFF fail the connect. 0x4F1F0F0F and 0 only warn
    // and still connect. With the check off, even 0x3F0F0F0E connects without a message.
    const Case cases[] = {
        {true, kArm7Id, true, nullptr},
        {true, 0x3F0F0F0E, false, "ERROR: Invalid core ID. (0x3F0F0F0E)"},
        {true, 0xFFFFFFFF, false, "ERROR: Invalid core ID. (0xFFFFFFFF)"},
        {true, 0x4F1F0F0F, true, "WARNING: Unexpected core ID. (Found: 0x4F1F0F0F, Expected: 0x3F0F0F0F)"},
        {true, 0, true, "WARNING: Unexpected core ID. (Found: 0x00000000, Expected: 0x3F0F0F0F)"},
        {false, 0x3F0F0F0E, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " check " << c.check);
        EditCPU([&](ProjectCPU& cpu) { cpu.CheckCoreID = c.check; });
        UseChain(VENTRIXARM_DEV_FAMILY_ARM7, {c.id}, 4);
        LOG_CloseBuffer();
        LOG_OpenBuffer();
        EXPECT_EQ(ConnectFails(), !c.connects);
        const std::string text = LOG_GetText();
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << text;
        } else {
            EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
            EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
        }
        TARGET_Disconnect();
    }
}

TEST_F(ConnectTest, FlashIdIsComparedAsCheckIdAsks)
{
    struct Case {
        uint8_t checkId;
        std::vector<uint32_t> chips;
        const char* error;  // nullptr: connects
    };
    // The error texts split each ID into a manufacturer part above bit 16 and a 16-bit product
    // part. For 0x00041234 that gives manufacturer 0x04 and product 0x1234, so CheckId 1 fails on
    // it and CheckId 2 passes. In the last row chip 0 matches and chip 1 fails.
    const Case cases[] = {
        {1, {0x00012227}, nullptr},
        {1, {0x00041234}, "ERROR: Manufacturer Id error. Expected 0x01, found: 0x04"},
        {2, {0x00041234}, nullptr},
        {2, {0x000122A7}, "ERROR: Product Id error. Expected 0x1234, found: 0x22A7"},
        {3, {0x00011235}, "ERROR: Flash Id error. Expected 0x11234, found: 0x11235"},
        {3, {0}, "ERROR: Unable to identify Flash"},
        {3, {kNorId, 0x00011235}, "ERROR: Flash Id error. Expected 0x11234, found: 0x11235"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "CheckId " << int(c.checkId) << " chips " << c.chips.size());
        EditFlash([&](ProjectFlash& flash) {
            flash.CheckId = c.checkId;
            // The chip count follows the case, so the hook is asked once for each listed ID.
            flash.OrgNumChips = static_cast<uint8_t>(c.chips.size());
        });
        chipIds = c.chips;
        LOG_CloseBuffer();
        LOG_OpenBuffer();
        EXPECT_EQ(ConnectFails(), c.error != nullptr);
        if (c.error) {
            EXPECT_TRUE(Logged(c.error)) << LOG_GetText();
            EXPECT_TRUE(Logged("ERROR: Failed to connect"));
        }
        TARGET_Disconnect();
    }
    // This line comes from the last case's log, where chip 0 verified before chip 1 failed.
    EXPECT_TRUE(Logged("Flash ID (Chip 0) = 0x11234 (Verified)"));
}

TEST_F(ConnectTest, CheckIdZeroLeavesTheFlashAlone)
{
    EditFlash([](ProjectFlash& flash) { flash.CheckId = 0; });
    ASSERT_FALSE(ConnectFails());
    // With CheckId 0 the identify hook is never called.
    EXPECT_TRUE(identified.empty());
    EXPECT_EQ(LOG_GetText().find("Flash ID"), std::string::npos);
}

TEST_F(ConnectTest, WithoutADeviceTheFlashIsDescribedOrDetected)
{
    int described = 0, detections = 0, cfi = 0;
    hooks.readCustomDescription = [&] { ++described; };
    hooks.readCfi = [&] { return cfi; };
    hooks.detectFlash = [&] {
        ++detections;
        return detections > 1 ? -1 : 0;
    };
    TARGET_SetHooks(hooks);

    // With no device selected, custom RAM code leads to reading the custom description, and no
    // detection runs.
    EditFlash([](ProjectFlash& flash) {
        flash.DeviceIndex = 0;
        flash.UseCustomRAMCode = 1;
    });
    EXPECT_FALSE(ConnectFails());
    EXPECT_EQ(described, 1);
    EXPECT_EQ(detections, 0);
    TARGET_Disconnect();

    EditFlash([](ProjectFlash& flash) { flash.UseCustomRAMCode = 0; });
    // Without custom code, auto-detection is on by default.
    ASSERT_EQ(PROJECT_GetFlash().AutoDetect, 1);
    cfi = 1;  // a CFI device answers: no detection
    EXPECT_FALSE(ConnectFails());
    EXPECT_EQ(detections, 0);
    TARGET_Disconnect();

    // A CFI read answering 0 makes the connect run the detection hook once.
    cfi = 0;
    EXPECT_FALSE(ConnectFails());
    EXPECT_EQ(detections, 1);
    TARGET_Disconnect();

    // The second detection returns -1 and the connect fails. A CFI read of -1 then fails before
    // detection, so the count stays 2.
    EXPECT_TRUE(ConnectFails());  // the detection fails now
    cfi = -1;
    EXPECT_TRUE(ConnectFails());  // the CFI read fails
    EXPECT_EQ(detections, 2);
}

TEST_F(ConnectTest, AMissingProbeEndsInTheFailurePathWithItsText)
{
    const std::string openError = "Cannot connect to Ventrix via USB (no probe on USB 0)";
    // The library both reports the text to the handler and returns it. The log must hold it once,
    // not once from each path.
    arm.script.OpenEx.fails(openError, openError);
    EXPECT_TRUE(ConnectFails());
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_FALSE(TARGET_IsProbeOpen());
    EXPECT_EQ(STATUS_GetText(0), "Failed to connect");
    const std::string text = LOG_GetText();
    const size_t first = text.find(openError);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(openError, first + 1), std::string::npos) << "logged twice:\n" << text;
    EXPECT_TRUE(Logged("ERROR: Failed to connect"));
    EXPECT_FALSE(Logged("Connected successfully"));
    EXPECT_FALSE(arm.called("Halt"));

    // A library that returns the text without reporting it still gets it logged.
    arm.script.OpenEx.returns(openError);
    LOG_CloseBuffer();
    LOG_OpenBuffer();
    EXPECT_TRUE(ConnectFails());
    EXPECT_TRUE(Logged("ERROR: " + openError)) << LOG_GetText();
}

TEST_F(ConnectTest, ProbeIsSelectedByConnectMode)
{
    ProjectGeneral general = PROJECT_GetGeneral();
    // Mode 1 selects the probe by USB serial number.
    general.ConnectMode = 1;
    general.USBSerialNo = 123456;
    PROJECT_SetGeneral(general);
    ASSERT_FALSE(ConnectFails());
    EXPECT_TRUE(Logged("Connecting via USB to Ventrix with SN 123456"));
    EXPECT_TRUE(arm.called("EMU_SelectByUSBSN", {123456}));
    TARGET_Disconnect();

    // Mode 2 passes the host name, port included, to SelectIP with port 0.
    general.ConnectMode = 2;
    general.HostName = "localhost:19021";
    PROJECT_SetGeneral(general);
    ASSERT_FALSE(ConnectFails());
    EXPECT_TRUE(Logged("Connecting via TCP/IP to localhost:19021"));
    EXPECT_TRUE(arm.called("SelectIP", {"localhost:19021", 0}));
    TARGET_Disconnect();

    // An empty host name fails before OpenEx is reached.
    general.HostName.clear();
    PROJECT_SetGeneral(general);
    arm.clearCalls();
    EXPECT_TRUE(ConnectFails());
    EXPECT_TRUE(Logged("ERROR: Could not connect via TCP/IP. No host name specified."));
    EXPECT_FALSE(arm.called("OpenEx"));
}

TEST_F(ConnectTest, ProbeLogFileFollowsTheSettings)
{
    SetEnableVentrixLog(1);
    SetVentrixLogFile("/tmp/probe.log");
    // Opening the probe alone passes the log file setting to the probe.
    ASSERT_TRUE(TARGET_OpenProbe());
    EXPECT_TRUE(arm.called("SetLogFile", {"/tmp/probe.log"}));
    EXPECT_EQ(LOG_GetText().find("Connecting via"), std::string::npos);  // quiet outside an operation
}

TEST_F(ConnectTest, DetailedChainConfigurationDescribesEachDevice)
{
    EditConnection([](ProjectConnection& connection) {
        // MultipleTargets 2 describes each chain device to the probe and passes IRLen and
        // TAP_Number to ConfigJTAG, giving 5 and 1 here.
        connection.MultipleTargets = 2;
        connection.IRLen = 5;
        connection.TAP_Number = 1;
        connection.NumDevices = 2;
        connection.aDevice[0] = {"ST Boundary Scan", 0x0457F041, 5};
        connection.aDevice[1] = {"ARM7TDMI Core", 0x3F0F0F0F, 4};
    });
    ASSERT_FALSE(ConnectFails());
    EXPECT_EQ(arm.calls("JTAG_ConfigDevices"), (std::vector<ProbeCall>{{"JTAG_ConfigDevices", {2}}}));
    // Each expected record is size, IR length, a zero field, ID and name.
    const uint32_t size = sizeof(VENTRIXARM_JTAG_DEVICE_CONF);
    EXPECT_EQ(arm.jtagDevices, (std::vector<FakeJtagDevice>{{size, 5, 0, 0x457F041, "ST Boundary Scan"},
                                                            {size, 4, 0, 0x3F0F0F0F, "ARM7TDMI Core"}}));
    EXPECT_TRUE(arm.called("ConfigJTAG", {5, 1}));
}

TEST_F(ConnectTest, CoreIsHaltedUnlessTheInitSequenceStartsWithResetOrHalt)
{
    struct Case {
        const char* firstStep;  // nullptr: empty sequence
        bool halted;
    };
    // An empty sequence or one starting with Delay gets one Halt from the connect. A first Halt
    // step makes the only Halt, and Reset leaves none.
    for (const Case c : {Case{nullptr, true}, Case{"Delay", true}, Case{"Halt", false}, Case{"Reset", false}}) {
        SCOPED_TRACE(c.firstStep ? c.firstStep : "empty");
        EditCPU([&](ProjectCPU& cpu) {
            cpu.NumInitSteps = c.firstStep ? 1 : 0;
            cpu.aInitStep[0].Action = c.firstStep ? INITSEQ_FindAction(c.firstStep) : 0;
        });
        arm.clearCalls();
        ASSERT_FALSE(ConnectFails()) << LOG_GetText();
        const bool haltStep = c.firstStep && std::string_view(c.firstStep) == "Halt";
        // A Halt step adds its own Halt call on top of any Halt from the connect.
        EXPECT_EQ(arm.calls("Halt").size(), (c.halted ? 1u : 0u) + (haltStep ? 1u : 0u));
        TARGET_Disconnect();
    }
}

TEST_F(ConnectTest, NotFullySupportedDeviceIsWarnedAbout)
{
    // Test BETA is the not fully supported MCU loaded by the fixture.
    EditCPU([](ProjectCPU& cpu) { cpu.McuIndex = MCULIST_FindByName("Test BETA"); });
    ASSERT_FALSE(ConnectFails());
    EXPECT_TRUE(Logged("WARNING: The device \"Test BETA\" is not fully supported by now."));
    const auto boxes = host.messageBoxes();
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const ScriptedHost::Request& box) {
        return box.text
                   == "The device \"Test BETA\" is not fully supported by now.\nNot all operations will work properly!"
               && box.icon == MsgIcon::Warning;
    }));
}

TEST_F(ConnectTest, TimeoutsAreCopiedAtEveryConnectAttempt)
{
    // The timeouts are copied even when the probe fails to open. The ones left unset keep 5000,
    // and erase and read-back take the values set here.
    SetTimeoutErase(9000);
    SetTimeoutReadBack(100);
    arm.script.OpenEx.fails("no probe", "no probe");
    TARGET_Connect();
    const TargetTimeouts timeouts = TARGET_GetTimeouts();
    EXPECT_EQ(timeouts.program, 5000);
    EXPECT_EQ(timeouts.erase, 9000);
    EXPECT_EQ(timeouts.checkBlank, 5000);
    EXPECT_EQ(timeouts.calcCRC, 5000);
    EXPECT_EQ(timeouts.readBack, 100);
}

TEST_F(ConnectTest, DisconnectRestoresTheTargetAndClosesTheProbe)
{
    ASSERT_FALSE(ConnectFails());
    LOG_CloseBuffer();
    LOG_OpenBuffer();
    TARGET_Disconnect();
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_FALSE(TARGET_IsProbeOpen());
    EXPECT_TRUE(arm.called("Close"));
    // Disconnecting calls the restore and release hooks once each and clears status fields 2 and
    // 3.
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Disconnecting ...", "Disconnected"})) << LOG_GetText();
    EXPECT_EQ(STATUS_GetText(1), "Not connected");
    EXPECT_EQ(STATUS_GetText(2), "");
    EXPECT_EQ(STATUS_GetText(3), "");

    // The restore count staying at 1 shows that the second disconnect did nothing.
    TARGET_Disconnect();  // not connected: nothing happens
    EXPECT_EQ(restored, 1);
}

TEST_F(ConnectTest, SupplyVoltageComesFromTheOpenProbe)
{
    // A negative value means the probe is not open.
    EXPECT_LT(TARGET_GetSupplyVoltage(), 0);
    ASSERT_FALSE(ConnectFails());
    // The voltage is read from the probe on each call, so a change after connecting shows up.
    arm.vtarget = 1599;
    EXPECT_EQ(TARGET_GetSupplyVoltage(), 1599);
}

TEST_F(ConnectTest, ProgramExitDisconnectsAndNeverOpensAgain)
{
    void (*registered)() = nullptr;
    hooks.registerExit = [&](void (*onExit)()) { registered = onExit; };
    TARGET_SetHooks(hooks);
    // The test runs in a child process. If an earlier test in this process made the first open, no
    // handler is captured here and TARGET_OnProgramExit is called directly. The exit code is 0
    // only if the connect succeeded, the exit handler disconnected, and OpenProbe then refused.
    EXPECT_EXIT(
        {
            // The hook is registered at the first open of the process, which
            // may have been an earlier test's.
            const bool connected = !TARGET_Connect();
            (registered ? registered : TARGET_OnProgramExit)();
            std::exit(connected && !TARGET_IsConnected() && !TARGET_OpenProbe() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
