// The init sequence against a simulated board, through the real probe library.
#include "TestEnv.h"
#include "VentrixARM.h"
#include "project/InitSequence.h"
#include "project/Project.h"
#include "ventrixarm/PrivateSimulator.h"

#include <memory>

namespace {

// The probe table over the library this test links directly.
const VentrixArm& LinkedProbeApi()
{
    // Built once on first use: VENTRIXARM_FUNCTIONS expands BIND_LINKED once per library function,
    // storing the linked function in the field of the same name.
    static const VentrixArm table = [] {
        VentrixArm api{};
#define BIND_LINKED(ret, name, params, args) api.name = VENTRIXARM_##name;
        VENTRIXARM_FUNCTIONS(BIND_LINKED)
#undef BIND_LINKED
        return api;
    }();
    return table;
}

class InitSequenceSimTest : public ProjectTest {
protected:
    // One simulator serves the whole suite, and each test opens the probe against it in SetUp.
    static void SetUpTestSuite() { sim = std::make_unique<ventrix::testing::PrivateSimulator>("Default.json"); }
    static void TearDownTestSuite() { sim.reset(); }

    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(sim->running());
        // The test takes a null return from VENTRIXARM_Open as a successful open.
        ASSERT_EQ(VENTRIXARM_Open(), nullptr);
        VENTRIXARM_CORE_Select(VENTRIXARM_CORE_CORTEX_M3);
        ASSERT_EQ(PROJECT_New(nullptr), 0);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: project first, then probe.
        PROJECT_Close();
        VENTRIXARM_Close();
        ProjectTest::TearDown();
    }

    static void SetSteps(const std::vector<InitStep>& steps)
    {
        // Steps go into the project's CPU record, which INITSEQ_Run reads, and the count must not
        // exceed the size of aInitStep.
        ProjectCPU cpu = PROJECT_GetCPU();
        cpu.NumInitSteps = static_cast<uint32_t>(steps.size());
        std::ranges::copy(steps, cpu.aInitStep.begin());
        PROJECT_SetCPU(cpu);
    }

    static uint32_t ReadU32(uint32_t address)
    {
        uint32_t value = 0;
        uint8_t status = 0;
        // The status is not checked, and value starts at 0.
        VENTRIXARM_ReadMemU32(address, 1, &value, &status);
        return value;
    }

    static int Act(std::string_view name) { return INITSEQ_FindAction(name); }

    static inline std::unique_ptr<ventrix::testing::PrivateSimulator> sim;
};

constexpr uint32_t kRam = 0x20000000;

TEST_F(InitSequenceSimTest, WritesReadsAndBranchesOnTheTarget)
{
    // Reading back 0x12345678 and XORing the same value leaves VAR at 0, so BEQ jumps to index 6
    // and the write at index 5 never runs. OR 0xA5 then makes VAR 0xA5 for the byte write.
    SetSteps({{Act("Reset"), 0, 0, "Reset and halt target"},
              {Act("Write 32bit"), kRam, 0x12345678, ""},
              {Act("Read 32bit"), kRam, 0, ""},
              {Act("Var XOR"), 0, 0x12345678, ""},
              {Act("Var BEQ"), 6, 0, "VAR is 0: skip the next write"},
              {Act("Write 32bit"), kRam + 4, 0xBAD, ""},
              {Act("Write&Verify 16bit"), kRam + 8, 0xF00D, ""},
              {Act("Var OR"), 0, 0xA5, ""},
              {Act("Var Write 8bit"), kRam + 12, 0, ""}});
    // Clearing kRam + 4 first means a 0 there afterwards shows the skipped write rather than
    // leftover memory.
    VENTRIXARM_WriteU32(kRam + 4, 0);
    LOG_BeginOp("Connect");
    EXPECT_EQ(INITSEQ_Run(LinkedProbeApi()), 0);
    EXPECT_EQ(LOG_GetSummary(), "");
    LOG_EndOp("");
    EXPECT_TRUE(VENTRIXARM_IsHalted());
    EXPECT_EQ(ReadU32(kRam), 0x12345678u);
    EXPECT_EQ(ReadU32(kRam + 4), 0u);
    // The 16-bit and 8-bit writes set only the low bytes, so the 32-bit read-back is masked.
    EXPECT_EQ(ReadU32(kRam + 8) & 0xFFFF, 0xF00Du);
    EXPECT_EQ(ReadU32(kRam + 12) & 0xFF, 0xA5u);
    EXPECT_NE(LOG_GetText().find("Branch operation performed"), std::string::npos);
}

TEST_F(InitSequenceSimTest, VerifyAgainstTargetMemoryFails)
{
    // Halting first lets the final check show that the Go step after the failed verify never ran.
    VENTRIXARM_Halt();
    VENTRIXARM_WriteU32(kRam + 16, 0x601);
    SetSteps({{Act("Verify 32bit"), kRam + 16, 0x602, ""}, {Act("Go"), 0, 0, ""}});
    LOG_BeginOp("Connect");
    EXPECT_EQ(INITSEQ_Run(LinkedProbeApi()), -1);
    EXPECT_EQ(LOG_GetSummary(), "Verification failed @ addr 0x20000010: Expected: 0x00000602, Found: 0x00000601\n"
                                "during executing of user connection sequence");
    LOG_EndOp("");
    EXPECT_TRUE(VENTRIXARM_IsHalted());  // the Go step never ran
}

}  // namespace
