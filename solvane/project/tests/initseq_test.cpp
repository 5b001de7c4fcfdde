/*
 * Tests the init sequence against a fake probe: action lookup and parameter texts, branching on
 * the sequence variable and the probe calls each action makes. It also covers how failures and
 * runaway loops end a run, and export as a setup file. Each fixture test starts from a new project
 * whose CPU record holds the steps. SetSteps writes them there, and Run wraps INITSEQ_Run in a log
 * operation so the log can be read. The fake records the calls made through api() and serves reads
 * from its memory, which tests preload or mark as flash that takes no writes.
 */
#include "TestEnv.h"
#include "frame/Status.h"
#include "probe/testing/FakeProbe.h"
#include "project/InitSequence.h"
#include "project/Project.h"

#include <algorithm>

namespace {

int Act(std::string_view name)
{
    return INITSEQ_FindAction(name);
}

TEST(InitActionTest, TableAndParameterTexts)
{
    // Lookup ignores case and returns -1 for unknown names. Index 31 holds an action, while 32
    // gives nullptr.
    EXPECT_EQ(Act("write&verify 16BIT"), 19);
    EXPECT_EQ(Act("Var Write 32bit"), 31);
    EXPECT_EQ(Act("Reset WP"), -1);
    EXPECT_EQ(INITSEQ_GetAction(32), nullptr);
    EXPECT_EQ(INITSEQ_GetAction(22)->scriptName, "WriteJTAG_IR");

    struct Case {
        int action;
        int param;
        uint32_t value;
        std::string_view text;
    } cases[] = {
        {Act("Write JTAG DR"), 0, 1, "1 Bit"},
        {Act("Write JTAG DR"), 0, 8, "8 Bit(s)"},
        {Act("Write JTAG DR"), 0, 0, "1 Bit"},  // clamped into 1..32
        {Act("Delay"), 1, 70000, "65535 ms"},
        {Act("Write 16bit"), 1, 0x12345, "0xFFFF"},
        {Act("Write 32bit"), 0, 0xFFFFFC20, "0xFFFFFC20"},
        {Act("Verify 8bit"), 1, 0x7, "0x07"},
        {Act("Var BEQ"), 0, 5, "#5"},
        {Act("Write Register"), 0, 9, "R15 (PC)"},
        {Act("Write Register"), 0, 36, "R14_UND"},
        {Act("Write JTAG IR"), 0, 14, "14 (IDCODE)"},
        {Act("Reset"), 0, 4, "4"},
    };
    // Values are clamped before formatting: a JTAG bit count into 1..32, a delay to 65535 ms and a
    // 16-bit value to 0xFFFF, so 0x12345 prints as 0xFFFF, not as the masked 0x2345. Hex width
    // follows the access size, so an 8-bit 7 prints as 0x07.
    for (const Case& c : cases) {
        EXPECT_EQ(INITSEQ_ParamText(INITSEQ_GetAction(c.action)->param[c.param], c.value), c.text) << c.text;
    }
}

class InitSequenceTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Each test gets a new project, so the steps and settings of one test do not reach the
        // next.
        ASSERT_EQ(PROJECT_New(nullptr), 0);
    }
    void TearDown() override
    {
        PROJECT_Close();
        ProjectTest::TearDown();
    }

    static void SetSteps(std::vector<InitStep> steps)
    {
        ProjectCPU cpu = PROJECT_GetCPU();
        cpu.NumInitSteps = static_cast<uint32_t>(steps.size());
        std::ranges::copy(steps, cpu.aInitStep.begin());
        PROJECT_SetCPU(cpu);
    }

    // The log operation lets the log and summary hold the messages of this run.
    int Run()
    {
        LOG_BeginOp("Connect");
        const int result = INITSEQ_Run(probe.api());
        LOG_EndOp("");
        return result;
    }

    FakeProbe probe;
};

TEST_F(InitSequenceTest, BranchOnReadValue)
{
    // The read at 0xE01FC040 returns 0, so VAR is 0 and BEQ takes its branch.
    probe.memory.loadU32(0xE01FC040, 0);
    SetSteps({{Act("Read 32bit"), 0xE01FC040, 0, ""},
              {Act("Var BEQ"), 0, 3, ""},  // value 0 is the index
              {Act("Write 8bit"), 0x100, 0xAA, "skipped"},
              {Act("Var Write 16bit"), 0x200, 0, ""}});
    ProjectCPU cpu = PROJECT_GetCPU();
    // Value0 of the branch step is its target index; 3 makes the jump land on the Var Write and
    // skip the byte write at index 2.
    cpu.aInitStep[1].Value0 = 3;
    PROJECT_SetCPU(cpu);
    ASSERT_EQ(Run(), 0);
    // Only probe calls are recorded; the branch itself makes none.
    EXPECT_EQ(probe.calls(), (std::vector<ProbeCall>{{"ReadMemU32", {0xE01FC040, 1}}, {"WriteU16", {0x200, 0}}}));
    const std::string log = LOG_GetText();
    EXPECT_NE(log.find("Executing Var BEQ (#3)"), std::string::npos);
    EXPECT_NE(log.find("Branch operation performed"), std::string::npos);
    EXPECT_NE(log.find("Initialized successfully"), std::string::npos);
    // The status line keeps the text of the last step executed.
    EXPECT_EQ(STATUS_GetText(0), "Executing Var Write 16bit (0x00000200)");
}

TEST_F(InitSequenceTest, ProbeCallsOfTheActions)
{
    // VAR starts at 0xF0; OR 0x0F gives 0xFF and XOR 1 gives 0xFE, the byte written to 0x300.
    INITSEQ_SetVar(0xF0);
    SetSteps({{Act("Reset"), 4, 20, ""},
              {Act("Disable Checks"), 0, 0, ""},
              {Act("SetAllowRemoteWrite"), 0, 1, ""},
              {Act("Var OR"), 0, 0x0F, ""},
              {Act("Var XOR"), 0, 0x1, ""},
              {Act("Var Write 8bit"), 0x300, 0, ""},
              {Act("Write Register"), 8, 0xD3, ""},
              {Act("Write JTAG IR"), 14, 0, ""},
              {Act("Write JTAG DR"), 4, 0x1234, ""},
              {Act("Halt"), 0, 0, ""},
              {Act("Go"), 0, 0, ""}});
    ASSERT_EQ(Run(), 0);
    // Reset sends its type and delay before resetting. The JTAG actions store the command or data
    // and then shift it out with WriteBits, and the Var actions call nothing.
    EXPECT_EQ(probe.calls(), (std::vector<ProbeCall>{{"SetResetType", {4}},
                                                     {"SetResetDelay", {20}},
                                                     {"ResetPullsRESET", {1}},
                                                     {"Reset", {}},
                                                     {"ExecCommand", {"SetCheckModeAfterRead = 0", 64}},
                                                     {"ExecCommand", {"SetAllowRemoteWrite = 1", 64}},
                                                     {"WriteU8", {0x300, 0xFE}},
                                                     {"WriteReg", {8, 0xD3}},
                                                     {"StoreCmd", {14}},
                                                     {"WriteBits", {}},
                                                     {"StoreData", {0x1234, 4}},
                                                     {"WriteBits", {}},
                                                     {"Halt", {}},
                                                     {"Go", {}}}));
    EXPECT_NE(LOG_GetText().find("Executing Reset (4, 20 ms)"), std::string::npos);
}

TEST_F(InitSequenceTest, FailuresStopTheSequence)
{
    struct Case {
        InitStep step;
        std::string summary;
    } cases[] = {
        {{Act("Verify 16bit"), 0x1000, 0xBEEF, ""},
         "Verification failed @ addr 0x00001000: Expected: 0xBEEF, Found: 0x1234\n"
         "during executing of user connection sequence"},
        {{Act("Write&Verify 32bit"), 0x1000, 0x1, ""},
         "Verification failed @ addr 0x00001000: Expected: 0x00000001, Found: 0x00001234\n"
         "during executing of user connection sequence"},
        {{Act("Read 8bit"), 0xBAD, 0, ""}, "Could not read target memory"},
        {{Act("Verify 32bit"), 0xBAD, 0, ""}, "Could not read target memory"},
    };
    // 0x1000 does not take writes, and nothing is at 0xBAD.
    probe.memory.addFlash(0x1000, 4);
    // Write&Verify therefore reads back 0x1234 after writing 1, and a 16-bit verify also finds
    // 0x1234. Expected and found values print with as many hex digits as the access width.
    probe.memory.loadU32(0x1000, 0x1234);
    for (const Case& c : cases) {
        // Calls are cleared for each case, so the Go check sees only this run.
        probe.clearCalls();
        SetSteps({c.step, {Act("Go"), 0, 0, ""}});
        LOG_BeginOp("Connect");
        EXPECT_EQ(INITSEQ_Run(probe.api()), -1);
        EXPECT_EQ(LOG_GetSummary(), c.summary);
        LOG_EndOp("");
        // A failing step ends the run with -1 before the following Go.
        EXPECT_FALSE(probe.called("Go"));
    }
}

TEST_F(InitSequenceTest, EmptySequenceAndEndlessLoop)
{
    SetSteps({});
    // An empty sequence still succeeds and logs success.
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(LOG_GetText().find("Initialized successfully"), std::string::npos);

    INITSEQ_SetVar(1);
    // With VAR at 1, BNE to its own index repeats without end, so the runner stops after 100000
    // steps and fails.
    SetSteps({{Act("Var BNE"), 0, 0, ""}});
    LOG_BeginOp("Connect");
    EXPECT_EQ(INITSEQ_Run(probe.api()), -1);
    EXPECT_NE(LOG_GetSummary().find("Init sequence stopped after 100000 executed steps"), std::string::npos);
    LOG_EndOp("");

    // A branch past the last step ends the sequence successfully.
    SetSteps({{Act("Var BNE"), 50, 0, ""}, {Act("Go"), 0, 0, ""}});
    // VAR is still 1, so the branch is taken, Go is skipped and no probe call is made.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(probe.calls().empty());
}

TEST_F(InitSequenceTest, SetupFileLines)
{
    // With UseAdaptive0 on, SetJTAGSpeed(0xFFFF) comes before the steps; with UseMaxSpeed1 off,
    // Speed1 is written after them.
    ProjectConnection c = PROJECT_GetConnection();
    c.UseAdaptive0 = 1;
    c.UseMaxSpeed1 = 0;
    c.Speed1 = 12000;
    ProjectCPU cpu = PROJECT_GetCPU();
    // Step 0 keeps what the new project holds, which prints as the Reset line; comments are padded
    // to a fixed column after the call.
    cpu.NumInitSteps = 4;
    cpu.aInitStep[1] = {Act("Write 32bit"), 0xFFFFFC20, 0x601, "init PLL"};
    cpu.aInitStep[2] = {Act("Write JTAG DR"), 1, 0xAB, ""};
    cpu.aInitStep[3] = {Act("Write Register"), 9, 0x100, ""};
    const std::string text = INITSEQ_FormatSetupFile(c, cpu);

    EXPECT_TRUE(text.starts_with("/*********************************************************************\r\n*\r\n"
                                 "* Tavrin Ventrix ARM Setup File - Generated by Solvane ARM V4.08l\r\n"));
    const std::string body =
        text.substr(text.find("**********************************************************************\r\n*/\r\n\r\n"));
    // Register 9 prints by name as R15 (PC), and values are written as eight hex digits.
    EXPECT_EQ(body.substr(body.find("*/\r\n\r\n") + 6),
              "SetJTAGSpeed(0xFFFF);\r\n"
              "Reset(0, 0);                            // Reset and halt target\r\n"
              "Write32(0xFFFFFC20, 0x00000601);        // init PLL\r\n"
              "WriteJTAG_DR(1, 0x000000AB);\r\n"
              "WriteRegister(R15 (PC), 0x00000100);\r\n"
              "SetJTAGSpeed(12000);\r\n");

    const std::string path = (dir / "out.setup").string();
    // The export writes the project's current settings, so its file must match the text formatted
    // from them.
    EXPECT_EQ(INITSEQ_ExportSetupFile(path.c_str()), 0);
    EXPECT_EQ(ReadFile(path), INITSEQ_FormatSetupFile(PROJECT_GetConnection(), PROJECT_GetCPU()));
    EXPECT_NE(LOG_GetText().find("Export file saved"), std::string::npos);
    // Clears the recorded host calls so that only the failed export's message box is counted.
    host.clearRecord();
    const std::string missing = (dir / "missing" / "out.setup").string();
    // A missing folder makes the export fail with -1 and shows one message box saying why.
    EXPECT_EQ(INITSEQ_ExportSetupFile(missing.c_str()), -1);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Could not save setup file [" + missing + "]\nPath not found!");
}

}  // namespace
