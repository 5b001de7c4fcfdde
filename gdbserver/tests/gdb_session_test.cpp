// A real debugger against the server and a simulated board.
#include "ServerProcess.h"
#include "cm_irq_state.h"

#include "ventrixarm/PrivateSimulator.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

namespace {

// One parameter set: the simulator's board file, the test image and the address it counts at. The
// endian field is passed to "monitor endian", and name becomes the test-name suffix.
struct Board {
    const char* file;
    const char* program;  // image built for it
    uint32_t counter;     // address the program counts at
    const char* endian;   // "little" or "big"
    const char* name;
};

class GdbSessionTest : public ::testing::TestWithParam<Board> {};

TEST_P(GdbSessionTest, LoadBreakStepWatchAndMonitorCommands)
{
    const Board& board = GetParam();
    // Starts the private simulator, then a server on a free port. ready() waits for both the JTAG
    // ID and the listening message.
    ServedBoard served(board.file);
    ASSERT_TRUE(served.ready()) << served.server.output();

    // For example, 0x00208000 becomes "0x208000", which is used by both the watch command and the
    // MemU32 command.
    const std::string counter = hex(board.counter);
    // The byte order is set before anything touches memory. "continue &" lets the target run in
    // the background so that "interrupt" can halt it. The sleep gives the stop time to be reported
    // before pc is read.
    const std::string output = runGdb(board.program, served.port,
                                      {
                                          "monitor endian " + std::string(board.endian),
                                          "monitor speed 1000",
                                          "load",
                                          "break loop",
                                          "continue",
                                          "stepi",
                                          "stepi",
                                          "info registers r0",
                                          "delete",
                                          "watch *(int*)" + counter,
                                          "continue",
                                          "delete",
                                          "monitor MemU32 " + counter,
                                          "monitor reg pc",
                                          "monitor help speed",
                                          "continue &",
                                          "interrupt",
                                          "shell sleep 0.3",
                                          "info registers pc",
                                          "detach",
                                      });
    const std::string log = served.server.output();
    EXPECT_NE(output.find("JTAG speed set to"), std::string::npos) << output;
    EXPECT_NE(output.find("Breakpoint 1, "), std::string::npos) << output;
    // After the two single steps from the loop breakpoint, r0 has to read 1.
    EXPECT_NE(output.find("r0             0x1"), std::string::npos) << output;
    // "atchpoint" matches both "Watchpoint" and "Hardware watchpoint", whichever kind gdb chooses.
    EXPECT_NE(output.find("atchpoint 2: *(int*)" + counter), std::string::npos) << output;
    EXPECT_NE(output.find("Reading from address"), std::string::npos) << output;
    EXPECT_NE(output.find("Syntax: speed <Speed>|AUTO|ADAPTIVE"), std::string::npos) << output;
    EXPECT_NE(log.find("Setting breakpoint @ address"), std::string::npos) << log;
    EXPECT_NE(log.find("Debugger requested to halt target..."), std::string::npos) << log;
    EXPECT_NE(log.find("Debugger terminated connection !"), std::string::npos) << log;
    // Any server line starting with "ERROR: " fails the board.
    EXPECT_EQ(log.find("ERROR: "), std::string::npos) << log;
    // A clean shutdown on SIGINT has to exit with code 0.
    EXPECT_EQ(served.server.stop(), 0);
}

// The third board is big-endian, so memory and register traffic is also checked in that byte
// order.
INSTANTIATE_TEST_SUITE_P(Boards, GdbSessionTest,
                         ::testing::Values(Board{"ARM7TDMI.json", COUNTER_ARM, 0x00208000, "little", "ARM7"},
                                           Board{"Default.json", COUNTER_THUMB, 0x20008000, "little", "CortexM3"},
                                           Board{"ARM926BE.json", COUNTER_ARM9BE, 0x00308000, "big", "ARM9BigEndian"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(GdbServerScriptTest, StartAndConnectScriptsTakeEffect)
{
    // The simulator is started without ServedBoard so that -x and -xc can be given to the server.
    ventrix::testing::PrivateSimulator sim("ARM7TDMI.json");
    ASSERT_TRUE(sim.running());
    TempFolder folder;
    // The start script sets the byte order the debugger session relies on;
    // the connect script writes memory and a register and sets the speed.
    const std::string atStart = folder.write("start.txt", "; byte order of the board\nendian little\n");
    const std::string onConnect =
        folder.write("connect.txt", "MemU32 0x00208000 = 0x12345678\r\nreg r5 = 0x55\r\n/* fast */ speed 2000\r\n");
    const int port = freePort();
    ServerProcess server(port, {"-x", atStart, "-xc", onConnect});
    ASSERT_TRUE(server.ready()) << server.output();

    // The memory read comes before "load", so the value it shows can only have come from the
    // connect script. After load, pc has to be 0x200000.
    const std::string output = runGdb(COUNTER_ARM, port,
                                      {
                                          "x/wx 0x00208000",
                                          "monitor reg r5",
                                          "load",
                                          "info registers pc",
                                          "detach",
                                      });
    const std::string log = server.output();
    EXPECT_NE(output.find("0x208000:\t0x12345678"), std::string::npos) << output;
    EXPECT_NE(output.find("Reading register (R5 = 0x00000055)"), std::string::npos) << output;
    EXPECT_NE(output.find("pc             0x200000"), std::string::npos) << output;
    // The start script has to run before the server starts listening. The connect script's effect
    // shows up in the speed message.
    EXPECT_LT(log.find("Executing script file [" + atStart), log.find("Listening on TCP/IP port")) << log;
    EXPECT_NE(log.find("JTAG speed set to 2000 kHz"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR: "), std::string::npos) << log;
    EXPECT_EQ(server.stop(), 0);
}

// Commands and semihosting requests that answer a failed memory access with
// their own text or result keep the debugger's session, as the debugger's
// own memory reads do.
TEST(GdbServerMemoryFailureTest, MonitorCommandsReportUnreadableMemoryAndTheSessionGoesOn)
{
    ServedBoard served("ARM7TDMI.json");
    ASSERT_TRUE(served.ready()) << served.server.output();

    // 0xF0000000 cannot be read on this board. Each MemU size and the register load from that
    // address report the failure. The later write and register load at a readable address show
    // that the same session is still working.
    const std::string output = runGdb(COUNTER_ARM, served.port,
                                      {
                                          "monitor endian little",
                                          "monitor MemU8 0xF0000000",
                                          "monitor MemU16 0xF0000000",
                                          "monitor MemU32 0xF0000000",
                                          "monitor reg r1 = (0xF0000000)",
                                          "monitor MemU32 0x00208000 = 0x12345678",
                                          "monitor reg r1 = (0x00208000)",
                                          "detach",
                                      });
    EXPECT_EQ(countOf(output, "Reading from address 0xF0000000 (Failed)"), 3u) << output;
    EXPECT_NE(output.find("Failed to read memory from address 0xF0000000"), std::string::npos) << output;
    EXPECT_NE(output.find("Writing register (R1 = 0x12345678)"), std::string::npos) << output;
    const std::string log = served.server.output();
    EXPECT_EQ(log.find("ERROR: "), std::string::npos) << log;
    // Had the failure dropped the debugger connection, this text would appear in the server's
    // output.
    EXPECT_EQ(log.find("Connection to debugger closed !"), std::string::npos) << log;
}

TEST(GdbServerMemoryFailureTest, SemihostingRequestsOnUnreadableMemoryAreAnswered)
{
    ServedBoard served("ARM7TDMI.json");
    ASSERT_TRUE(served.ready()) << served.server.output();

    const std::string output = runGdb(SEMIHOSTING_UNREADABLE, served.port,
                                      {
                                          "monitor endian little",
                                          "monitor semihosting enable",
                                          "load",
                                          "continue",
                                          "x/2wx 0x00208000",
                                          "detach",
                                      });
    // The image stops with SIGTRAP after making its semihosting requests on unreadable memory.
    EXPECT_NE(output.find("SIGTRAP"), std::string::npos) << output;
    // The write's bytes left unwritten, then -1 for the unreadable parameter block.
    EXPECT_NE(output.find("0x208000:\t0x00000004\t0xffffffff"), std::string::npos) << output;
    const std::string log = served.server.output();
    EXPECT_EQ(log.find("ERROR: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Connection to debugger closed !"), std::string::npos) << log;
}

struct SemihostingBoard {
    const char* file;
    const char* program;
    const char* name;
};

class SemihostingTest : public ::testing::TestWithParam<SemihostingBoard> {};

TEST_P(SemihostingTest, ConsoleOutputAndHostFilesReachTheServer)
{
    const SemihostingBoard& board = GetParam();
    ventrix::testing::PrivateSimulator sim(board.file);
    ASSERT_TRUE(sim.running());
    TempFolder folder;
    const int port = freePort();
    // The temporary folder becomes the server's working folder, so the host file the target
    // writes, semihosting.txt, ends up in it and can be read back at 713.
    ServerProcess server(port, {}, folder.path());
    ASSERT_TRUE(server.ready()) << server.output();

    const std::string output = runGdb(board.program, port,
                                      {
                                          "monitor endian little",
                                          "monitor speed 12000",
                                          "monitor semihosting enable",
                                          "load",
                                          "continue",
                                          "info registers pc",
                                          "detach",
                                      });
    const std::string log = server.output();
    EXPECT_NE(log.find("Hello from the target, 42"), std::string::npos) << log;
    // 21 is the length of "written by the target", the text the target wrote to the host file and
    // then read back.
    EXPECT_NE(log.find("Read back 21 bytes: written by the target"), std::string::npos) << log;
    EXPECT_NE(log.find("...Target halted @ semihosting vector"), std::string::npos) << log;
    EXPECT_EQ(folder.read("semihosting.txt"), "written by the target");
    EXPECT_NE(output.find("SIGTRAP"), std::string::npos) << output;
    EXPECT_EQ(log.find("ERROR: "), std::string::npos) << log;
    EXPECT_EQ(server.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, SemihostingTest,
                         ::testing::Values(SemihostingBoard{"ARM7TDMI.json", SEMIHOSTING_ARM7, "ARM7"},
                                           SemihostingBoard{"ARM926.json", SEMIHOSTING_ARM9, "ARM9"}),
                         [](const auto& param) { return std::string(param.param.name); });

// Interrupt-driven firmware: a breakpoint in the SysTick handler stops there
// on each tick, and the backtrace leads through the exception frame back to
// the code the tick interrupted.
TEST(GdbExceptionTest, BreakpointInTheSysTickHandlerAndBacktraceThroughTheFrame)
{
    ServedBoard served("Default.json");
    ASSERT_TRUE(served.ready()) << served.server.output();
    const std::string output =
        runGdb(VENTRIXARM_IMAGE_DIR "/cm3_irq.elf", served.port,
               {
                   "monitor endian little",
                   "load",
                   "set {unsigned int}" + hex(CM_IRQ_STATE_ADDR) + " = " + std::to_string(CM_SCENARIO_SYSTICK),
                   "monitor reset",
                   "maintenance flush register-cache",
                   "break SysTick_Handler",
                   "continue",
                   "backtrace",
                   "info registers lr",
                   "continue",
                   "print ((CM_IRQ_STATE *)" + hex(CM_IRQ_STATE_ADDR) + ")->Ticks",
                   "detach",
               });
    EXPECT_NE(output.find("Breakpoint 1, SysTick_Handler"), std::string::npos) << output;
    EXPECT_NE(output.find("#0  SysTick_Handler"), std::string::npos) << output;
    // gdb shows the hardware exception frame as a signal-handler frame and unwinds through it to
    // the interrupted code.
    EXPECT_NE(output.find("#1  <signal handler called>"), std::string::npos) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("#2  (0x[0-9a-f]+ in )?Reset_Handler")))
        << output;  // the loop it interrupted
    // 0xFFFFFFF9 is the ARMv7-M EXC_RETURN value for returning to Thread mode on the main stack.
    EXPECT_NE(output.find("lr             0xfffffff9"), std::string::npos) << output;
    EXPECT_NE(output.find("$1 = 1"), std::string::npos) << output;  // stopped again before the second tick counted
    EXPECT_EQ(served.server.output().find("ERROR: "), std::string::npos) << served.server.output();
    EXPECT_EQ(served.server.stop(), 0);
}

TEST(GdbServerRegisterTest, BankedStackPointersKeepTheirValuesAcrossModeChanges)
{
    ServedBoard served("ARM7TDMI.json");
    ASSERT_TRUE(served.ready()) << served.server.output();

    // In CPSR, 0xD2 is IRQ mode and 0xD3 is SVC mode, each with IRQ and FIQ masked. Writing sp in
    // each mode and then switching back shows that each mode keeps its own banked R13.
    const std::string output = runGdb(COUNTER_ARM, served.port,
                                      {
                                          "monitor endian little",
                                          "set $cpsr=0xd2",
                                          "set $sp=0x1234",
                                          "set $cpsr=0xd3",
                                          "set $sp=0x5678",
                                          "set $cpsr=0xd2",
                                          "monitor regs",
                                          "detach",
                                      });
    EXPECT_NE(output.find("SVC: R13=00005678"), std::string::npos) << output;
    EXPECT_NE(output.find("IRQ: R13=00001234"), std::string::npos) << output;
}

// The members are initialised in declaration order, so the simulator is running before the server
// process starts on the free port.
class SemihostingRequestTest : public ::testing::Test {
protected:
    SemihostingRequestTest() { EXPECT_TRUE(server.ready()) << server.output(); }
    std::string debug(std::vector<std::string> commands)
    {
        // Every session starts with little-endian access, semihosting enabled and the image
        // loaded.
        commands.insert(commands.begin(), {"monitor endian little", "monitor semihosting enable", "load"});
        return runGdb(SEMIHOSTING_CALLS, port, commands);
    }

    ventrix::testing::PrivateSimulator sim{"ARM7TDMI.json"};
    int port = freePort();
    ServerProcess server{port, {}};
};

// A 32-bit value sent as little-endian hexadecimal.
uint32_t littleEndian(const std::string& text)
{
    // Replies carry target bytes in little-endian order, so the four bytes are reversed. For
    // example, "78563412" gives 0x12345678.
    const uint32_t v = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

TEST_F(SemihostingRequestTest, StepOverTheRequestEndsBehindItsSwi)
{
    // The times taken before and after the session bracket the value the SYS_TIME request must
    // return.
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    // Each "maint packet" sends a raw packet, and gdb prints its reply as received: "...". These
    // replies are collected in order at 822.
    const std::string output = debug({
        "set var *(int*)0x208000 = 0",
        "info address time_answered",
        "break time_request",
        "continue",
        "delete",
        "maint packet s",
        "maint packet p0",
        "maint packet pf",
        "maint packet m208000,4",
        "maint packet s",
        "maint packet m208000,4",
        "maint packet ?",
        "detach",
    });
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    std::smatch answered;
    ASSERT_TRUE(std::regex_search(output, answered, std::regex("\"time_answered\" is at (0x[0-9a-f]+)"))) << output;
    std::vector<std::string> replies;
    const std::regex received("received: \"([^\"]*)\"");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), received); it != std::sregex_iterator(); ++it)
        replies.push_back((*it)[1]);
    // One reply per maint packet, in order: step, r0, pc, memory, step, memory, stop reason.
    ASSERT_EQ(replies.size(), 7u) << output;

    EXPECT_EQ(replies[0], "T05");
    const uint32_t time = littleEndian(replies[1]);  // SYS_TIME's answer
    EXPECT_GE(time, before) << output;
    EXPECT_LE(time, after) << output;
    // Register 15 is pc. After the step it has to equal the address of time_answered, the label
    // behind the SWI.
    EXPECT_EQ(littleEndian(replies[2]), std::stoul(answered[1], nullptr, 16)) << output;
    EXPECT_EQ(replies[3], "00000000") << output;  // the program has gone no further
    EXPECT_EQ(replies[4], "T05");
    EXPECT_EQ(replies[5], replies[1]) << output;  // until the next step stores the answer
    EXPECT_EQ(replies[6], "S05") << output;       // and no stop was reported on its own
    EXPECT_EQ(server.output().find("ERROR: "), std::string::npos) << server.output();
}

// gdb steps an ARM core by a breakpoint behind the instruction and a
// continue: the request is served and the step ends behind the SWI.
TEST_F(SemihostingRequestTest, DebuggerStepiOverTheRequestStopsBehindItsSwi)
{
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    const std::string output = debug({
        "info address time_answered",
        "break time_request",
        "continue",
        "delete",
        "stepi",
        "printf \"stopped at 0x%x with r0 %u\\n\", $pc, $r0",
        "detach",
    });
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    std::smatch answered, stopped;
    ASSERT_TRUE(std::regex_search(output, answered, std::regex("\"time_answered\" is at (0x[0-9a-f]+)"))) << output;
    ASSERT_TRUE(std::regex_search(output, stopped, std::regex("stopped at (0x[0-9a-f]+) with r0 ([0-9]+)"))) << output;
    // The stepi has to stop at time_answered with r0 already holding the SYS_TIME answer inside
    // the time window.
    EXPECT_EQ(std::stoul(stopped[1], nullptr, 16), std::stoul(answered[1], nullptr, 16)) << output;
    const auto time = static_cast<uint32_t>(std::stoul(stopped[2]));
    EXPECT_GE(time, before) << output;
    EXPECT_LE(time, after) << output;
    EXPECT_EQ(server.output().find("ERROR: "), std::string::npos) << server.output();
}

TEST_F(SemihostingRequestTest, RefusedRequestEndsTheSessionAndTheProbeIsOpenedAgain)
{
    // Without breakpoints the image goes on to a SYS_SYSTEM request, which the server refuses.
    // This ends the debugger's session, and a second "JTAG ID:" shows the probe was opened and the
    // target connected again.
    const std::string output = debug({"continue"});
    EXPECT_NE(output.find("Remote connection closed"), std::string::npos) << output;
    const std::string log = server.output();
    EXPECT_NE(log.find("ERROR: Semi hosting error: SYS_SYSTEM:"), std::string::npos) << log;
    EXPECT_NE(log.find("Connection to debugger closed !"), std::string::npos) << log;
    EXPECT_TRUE(server.waitFor("JTAG ID:", 2)) << server.output();
}

}  // namespace
