// A real debugger against the server and a simulated board.
#include "cm_irq_state.h"
#include "platform/testing/TempFolder.h"
#include "ventrixarm/PrivateSimulator.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Board {
    const char* file;
    const char* program;     // image built for it
    uint32_t counter;        // address the program counts at
    const char* endian;      // "little" or "big"
    const char* name;
};

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The server program in console mode, its output in a file.
class ServerProcess {
public:
    // folder: the working folder of the server (semihosting's host files).
    ServerProcess(int port, std::vector<std::string> extra, const std::string& folder = {})
        : output_(std::string(::testing::TempDir()) + "server-" + std::to_string(port) + ".log")
    {
        std::vector<std::string> args = {std::string(TAVRIN_PROGRAM) , "-nogui", "-port", std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProcess() { stop(); }
    int stop()
    {
        if (pid_ <= 0)
            return status_;
        ::kill(pid_, SIGINT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    bool waitFor(const std::string& text)
    {
        for (int i = 0; i < 400; ++i) {
            if (output().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    std::string output() const { return readFile(output_); }

private:
    std::string output_;
    pid_t pid_ = -1;
    int status_ = 0;
};

std::string runGdb(const std::vector<std::string>& commands)
{
    std::string line = "gdb-multiarch -batch -nx";
    for (const auto& c : commands)
        line += " -ex '" + c + "'";
    line += " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        std::array<char, 4096> chunk;
        for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
            output.append(chunk.data(), n);
        ::pclose(pipe);
    }
    return output;
}

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

class GdbSessionTest : public ::testing::TestWithParam<Board> {};

TEST_P(GdbSessionTest, LoadBreakStepWatchAndMonitorCommands)
{
    const Board& board = GetParam();
    ventrix::testing::PrivateSimulator sim(board.file);
    ASSERT_TRUE(sim.running());
    const int port = freePort();
    ServerProcess server(port, {});
    ASSERT_TRUE(server.waitFor("JTAG ID:")) << server.output();
    ASSERT_TRUE(server.waitFor("Listening on TCP/IP port")) << server.output();

    const std::string counter = hex(board.counter);
    const std::string output = runGdb({
        "set confirm off",
        "file " + std::string(board.program),
        "target remote localhost:" + std::to_string(port),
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
    const std::string log = server.output();
    EXPECT_NE(output.find("JTAG speed set to"), std::string::npos) << output;
    EXPECT_NE(output.find("Breakpoint 1, "), std::string::npos) << output;
    EXPECT_NE(output.find("r0             0x1"), std::string::npos) << output;
    EXPECT_NE(output.find("atchpoint 2: *(int*)" + counter), std::string::npos) << output;
    EXPECT_NE(output.find("Reading from address"), std::string::npos) << output;
    EXPECT_NE(output.find("Syntax: speed <Speed>|AUTO|ADAPTIVE"), std::string::npos) << output;
    EXPECT_NE(log.find("Setting breakpoint @ address"), std::string::npos) << log;
    EXPECT_NE(log.find("Debugger requested to halt target..."), std::string::npos) << log;
    EXPECT_NE(log.find("Debugger terminated connection !"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR: "), std::string::npos) << log;
    EXPECT_EQ(server.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, GdbSessionTest,
                         ::testing::Values(Board{"ARM7TDMI.json", COUNTER_ARM, 0x00208000, "little", "ARM7"},
                                           Board{"Default.json", COUNTER_THUMB, 0x20008000, "little", "CortexM3"},
                                           Board{"ARM926BE.json", COUNTER_ARM9BE, 0x00308000, "big", "ARM9BigEndian"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(GdbServerScriptTest, StartAndConnectScriptsTakeEffect)
{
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
    ASSERT_TRUE(server.waitFor("JTAG ID:")) << server.output();
    ASSERT_TRUE(server.waitFor("Listening on TCP/IP port")) << server.output();

    const std::string output = runGdb({
        "set confirm off",
        "file " + std::string(COUNTER_ARM),
        "target remote localhost:" + std::to_string(port),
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
    EXPECT_LT(log.find("Executing script file [" + atStart), log.find("Listening on TCP/IP port")) << log;
    EXPECT_NE(log.find("JTAG speed set to 2000 kHz"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR: "), std::string::npos) << log;
    EXPECT_EQ(server.stop(), 0);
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
    ServerProcess server(port, {}, folder.path());
    ASSERT_TRUE(server.waitFor("JTAG ID:")) << server.output();
    ASSERT_TRUE(server.waitFor("Listening on TCP/IP port")) << server.output();

    const std::string output = runGdb({
        "set confirm off",
        "file " + std::string(board.program),
        "target remote localhost:" + std::to_string(port),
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
    ventrix::testing::PrivateSimulator sim("Default.json");
    ASSERT_TRUE(sim.running());
    const int port = freePort();
    ServerProcess server(port, {});
    ASSERT_TRUE(server.waitFor("Listening on TCP/IP port")) << server.output();
    const std::string output = runGdb({
        "set confirm off",
        "file " VENTRIXARM_IMAGE_DIR "/cm3_irq.elf",
        "target remote localhost:" + std::to_string(port),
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
    EXPECT_NE(output.find("#1  <signal handler called>"), std::string::npos) << output;
    EXPECT_NE(output.find("in Reset_Handler"), std::string::npos) << output;  // the main loop it interrupted
    EXPECT_NE(output.find("lr             0xfffffff9"), std::string::npos) << output;
    EXPECT_NE(output.find("$1 = 1"), std::string::npos) << output;  // stopped again before the second tick counted
    EXPECT_EQ(server.output().find("ERROR: "), std::string::npos) << server.output();
    EXPECT_EQ(server.stop(), 0);
}

TEST(GdbServerProgramTest, BusyPortEndsTheProgramWithExitCode1)
{
    // No simulator behind this server: it must neither start one nor reach one of the user's.
    TempFolder noSimulator;
    ::setenv("VENTRIXSIM_RUNTIME_DIR", noSimulator.path().c_str(), 1);
    ::setenv("VENTRIXSIM_NO_AUTOSTART", "1", 1);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(fd, 1);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ServerProcess server(ntohs(address.sin_port), {});
    EXPECT_TRUE(server.waitFor("Exiting..."));
    EXPECT_EQ(server.stop(), 1);
    ::close(fd);
    EXPECT_NE(server.output().find("ERROR: Failed to open listener port"), std::string::npos);
}

}  // namespace
