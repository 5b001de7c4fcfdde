// Semihosting requests caught at the SWI vector.
#include "ServerFixture.h"

#include "gdbserver/GdbLog.h"
#include "platform/testing/TempFolder.h"
#include "uihost/ScriptedHost.h"

#include <ctime>

namespace {

// The SWI word sits at 0x1000, four bytes before this address. The tests put this address in
// register index 27, and the server resumes here after answering a request.
constexpr uint32_t returnAddress = 0x1004;
// Parameter block whose address is passed in R1.
constexpr uint32_t block = 0x3000;

class SemihostingTest : public ServerTest {
protected:
    SemihostingTest()
    {
        connectTarget();
        reply("semihosting enable");
        target.memory.load(returnAddress - 4, {0x56, 0x34, 0x12, 0xEF});  // SWI 0x123456
    }

    // Lets the core stop at the vector with the request; returns whether the
    // poll reported a stop.
    bool request(uint32_t operation, std::vector<uint32_t> words, uint32_t saved = 0x10)
    {
        // R0 holds the operation and the PC is at vector 0x8. Index 25 holds the saved status, and
        // 0x10 is the ARM default that ThumbTimeRequestResumesBehindTheSwi changes to 0x30. The
        // state is set to executing so that pollHalt handles the stop as a running core's. A false
        // result means the request was answered and the core resumed.
        for (size_t i = 0; i < words.size(); ++i)
            target.memory.loadU32(block + 4 * static_cast<uint32_t>(i), words[i]);
        target.regs[0] = operation;
        target.regs[1] = block;
        target.regs[9] = 0x8;
        target.regs[27] = returnAddress;
        target.regs[25] = saved;
        target.running = false;
        server.status().TargetState = TARGET_EXECUTING;
        return server.target().pollHalt();
    }
    void text(uint32_t address, std::string_view s)
    {
        target.memory.load(address, std::vector<uint8_t>(s.begin(), s.end()));
    }
    uint32_t r0() const { return target.regs[0]; }
};

TEST_F(SemihostingTest, ConsoleOpenAndWrite)
{
    text(0x2000, ":tt");
    // Opening ":tt" (mode 4, name length 3) returns the console handle.
    EXPECT_FALSE(request(0x01, {0x2000, 4, 3}));
    EXPECT_EQ(r0(), SEMIHOSTING_CONSOLE_HANDLE);
    EXPECT_EQ(target.regs[9], returnAddress);  // resumed behind the SWI
    EXPECT_TRUE(target.running);
    EXPECT_EQ(server.status().TargetState, TARGET_EXECUTING);

    text(0x2100, "Hello");
    EXPECT_FALSE(request(0x05, {SEMIHOSTING_CONSOLE_HANDLE, 0x2100, 5}));
    // R0 is 0 after the write because all 5 bytes were written.
    EXPECT_EQ(r0(), 0u);
    EXPECT_NE(log().find("Hello"), std::string::npos);
    // A buffer that cannot be read is not written; R0 tells how much was left,
    // and the program goes on.
    EXPECT_FALSE(request(0x05, {SEMIHOSTING_CONSOLE_HANDLE, 0x9000, 5}));
    // 0x9000 holds no bytes, so nothing is written and R0 reports all 5 as left. Operation 0x09
    // answers 1 for the console handle.
    EXPECT_EQ(r0(), 5u);
    EXPECT_FALSE(request(0x09, {SEMIHOSTING_CONSOLE_HANDLE}));
    EXPECT_EQ(r0(), 1u);
}

TEST_F(SemihostingTest, HostFiles)
{
    TempFolder folder;
    const std::string name = folder.file("out.bin");
    text(0x2000, name);
    // Mode 6 with the name length opens a host file. A handle other than 0xFFFFFFFF means success.
    ASSERT_FALSE(request(0x01, {0x2000, 6, static_cast<uint32_t>(name.size())}));  // "w+b"
    const uint32_t handle = r0();
    ASSERT_NE(handle, 0xFFFFFFFFu);

    target.memory.load(0x10000, std::vector<uint8_t>(0x18000, 0x5A));
    request(0x05, {handle, 0x10000, 0x18000});
    EXPECT_EQ(r0(), 0u);
    // 0x18000 bytes are read in pieces of at most 0x10000: 0x10000 bytes at 0x10000, then the
    // remaining 0x8000 at 0x20000.
    EXPECT_TRUE(target.called("ReadMem", {0x10000, 0x10000}));
    EXPECT_TRUE(target.called("ReadMem", {0x20000, 0x8000}));

    request(0x0C, {handle});
    EXPECT_EQ(r0(), 0x18000u);
    request(0x09, {handle});
    EXPECT_EQ(r0(), 0u);
    request(0x0A, {handle, 0x17FFE});
    EXPECT_EQ(r0(), 0u);
    // After a seek to 0x17FFE, only 0x18000 - 0x17FFE = 2 bytes remain, so R0 reports 2 of the 4
    // bytes as not read.
    request(0x06, {handle, 0x40000, 4});  // two bytes left
    EXPECT_EQ(r0(), 2u);
    EXPECT_EQ(target.memory.u8(0x40001), 0x5Au);
    request(0x02, {handle});
    EXPECT_EQ(r0(), 0u);
    request(0x02, {handle});  // closed handles are refused
    EXPECT_EQ(r0(), 0xFFFFFFFFu);
    request(0x05, {0x1234, 0x10000, 4});
    EXPECT_EQ(r0(), 0xFFFFFFFFu);
}

TEST_F(SemihostingTest, RefusalsAreErrorLines)
{
    // A 200-byte name is refused. R0 gets 0xFFFFFFFF, and an ERROR line closes the probe.
    EXPECT_FALSE(request(0x01, {0x2000, 0, 200}));
    EXPECT_EQ(r0(), 0xFFFFFFFFu);
    EXPECT_NE(log().find("ERROR: Semi hosting error: SYS_OPEN: Max. File name size exceeded"), std::string::npos);

    // The probe is connected again and semihosting enabled again before the next refusal, because
    // the error line above closed the probe.
    connectTarget();
    reply("semihosting enable");
    request(0x12, {});
    EXPECT_NE(log().find("ERROR: Semi hosting error: SYS_SYSTEM: Target tries to pass a command to host command "
                         "interpreter. Declined for security reasons."),
              std::string::npos);
    EXPECT_FALSE(server.probe().open);
}

TEST_F(SemihostingTest, RefusalWhileTheCoreRunsEndsTheSession)
{
    server.config().InitRegs = 0;
    startSession();
    target.regs[0] = 0x12;  // SYS_SYSTEM
    target.regs[9] = 0x8;
    target.regs[27] = returnAddress;
    target.regs[25] = 0x10;
    // The core halts at the first poll after "c". The SYS_SYSTEM refusal then comes while the core
    // runs, so the server closes the connection.
    target.haltAfterPolls = 0;
    gdb->send("c");
    EXPECT_TRUE(gdb->closedByServer());
    EXPECT_NE(log().find("Connection to debugger closed !"), std::string::npos);
}

TEST_F(SemihostingTest, StepOverTheSwiEndsWhereTheProgramGoesOn)
{
    server.config().InitRegs = 0;
    startSession();
    const struct {
        uint32_t operation;
        uint32_t pc;  // after the step
    } cases[] = {
        {0x11, returnAddress},  // SYS_TIME, answered
        {0x17, 0x8},            // enter supervisor mode: the program's own handler runs from the vector
    };
    // A step over the SWI takes the exception.
    target.script.StepComposite.does([this] {
        // The fake step lands at the vector, the same way a real step over the SWI would.
        target.regs[VENTRIXARM_ARM_REG_PC] = 0x8;
        return 0;
    });
    // SYS_TIME is answered and the step ends at the return address. 0x17 is left to the program,
    // so the step ends at 0x8. In neither case is the core restarted.
    for (const auto& c : cases) {
        target.regs[0] = c.operation;
        target.regs[9] = returnAddress - 4;
        target.regs[27] = returnAddress;
        target.regs[25] = 0x10;
        target.clearCalls();
        EXPECT_EQ(gdb->exchange("s"), "T05") << c.operation;
        EXPECT_EQ(target.regs[9], c.pc) << c.operation;
        EXPECT_FALSE(target.called("Go") || target.called("GoEx")) << c.operation;
        EXPECT_EQ(server.status().TargetState, TARGET_HALTED) << c.operation;
        EXPECT_EQ(gdb->exchange("?"), "S05") << c.operation;  // and no stop reply of its own
    }
}

TEST_F(SemihostingTest, BreakpointBehindTheSwiIsTaken)
{
    // The request is answered and the core resumed. The next poll then stops at the breakpoint
    // placed behind the SWI.
    target.breakpoints[99] = returnAddress;  // the debugger's, as when it steps over the SWI
    EXPECT_FALSE(request(0x11, {}));
    EXPECT_TRUE(server.target().pollHalt());
    EXPECT_EQ(target.regs[9], returnAddress);
    EXPECT_NE(log().find("...Breakpoint reached @ address 0x00001004"), std::string::npos);
}

TEST_F(SemihostingTest, ThumbTimeRequestResumesBehindTheSwi)
{
    // In Thumb the SVC is two bytes, so the return address is 0x1002. The saved status 0x30 is
    // restored to regs[8].
    target.memory.load(0x1000, {0xAB, 0xDF});  // SVC 0xAB
    target.regs[0] = 0x11;
    target.regs[9] = 0x8;
    target.regs[27] = 0x1002;
    target.regs[25] = 0x30;  // Thumb
    server.status().TargetState = TARGET_EXECUTING;
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_FALSE(server.target().pollHalt());
    EXPECT_EQ(target.regs[9], 0x1002u);
    EXPECT_EQ(target.regs[8], 0x30u);
    // SYS_TIME puts host seconds in R0. Up to 5 seconds of test time are allowed.
    EXPECT_GE(r0(), before);
    EXPECT_LE(r0(), before + 5);
}

TEST_F(SemihostingTest, ProgramExitStopsWithSignal5)
{
    // Operation 0x18 ends the program. The core stays halted at the vector, and the stop signal is
    // 5.
    EXPECT_TRUE(request(0x18, {}));
    EXPECT_EQ(server.status().StopSignal, 5);
    EXPECT_EQ(server.status().TargetState, TARGET_HALTED);
    EXPECT_NE(log().find("...Target halted @ semihosting vector (PC = 0x00000008)"), std::string::npos);
}

TEST_F(SemihostingTest, VectorCatchOrBreakpoint)
{
    // With a vector catch register, enabling semihosting writes ICE register 2 with mask 4 instead
    // of setting a breakpoint.
    target.chain.aScanRead[0] = 5;  // a core with a vector catch register
    target.clearCalls();
    reply("semihosting enable");
    EXPECT_TRUE(target.called("WriteICEReg", {2, 4}));
    EXPECT_FALSE(target.called("SetBPEx"));
    EXPECT_EQ(server.config().VectorCatchMask, 4u);

    // A vector of 0x40 clears the catch mask to 0 and sets a breakpoint at 0x40 instead.
    reply("semihosting enable = 0x40");
    EXPECT_TRUE(target.called("WriteICEReg", {2, 0}));
    EXPECT_TRUE(target.called("SetBPEx", {0x40, 1}));
}

TEST_F(SemihostingTest, OtherSwiAsksWhetherToRestart)
{
    ScriptedHost host;
    host.answerMessageBox(MSGRESULT_CANCEL);
    // SWI 0x1 is not the semihosting SWI, so the host is asked what to do. With Cancel the core
    // stays stopped.
    target.memory.load(returnAddress - 4, {0x01, 0x00, 0x00, 0xEF});
    EXPECT_TRUE(request(0x01, {}));
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].caption, "Ventrix GDB Server V4.08l Warning");
    EXPECT_EQ(
        host.messageBoxes()[0].text.rfind("Software interrupt (SWI) 0x1 occured in ARM mode @ address 0x00001000.", 0),
        0u);

    // With Yes, AutoRestartSWI is set and the core resumes. The next such SWI restarts it without
    // asking, so only two message boxes appear.
    host.answerMessageBox(MSGRESULT_YES);
    EXPECT_FALSE(request(0x01, {}));
    EXPECT_EQ(server.config().AutoRestartSWI, 1);
    EXPECT_FALSE(request(0x01, {}));  // no second question
    EXPECT_EQ(host.messageBoxes().size(), 2u);
}

}  // namespace
