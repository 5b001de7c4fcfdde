// The server program around its sessions: listener, probe connection,
// settings and log file, against simulated probes.
#include "ServerProcess.h"

#include "VentrixARM.h"
#include "gdbserver/testing/Debugger.h"
#include "ventrixarm/PrivateSimulator.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ventrix::testing::PrivateSimulator;

// A loopback socket that is bound and listening holds the port before the server starts, so the
// server cannot open its listener there; the server must report that, print its exit message once
// and end with code 1.
TEST(GdbServerProgramTest, BusyPortEndsTheProgramWithExitCode1)
{
    // No simulator behind this server: it must neither start one nor reach one of the user's.
    TempFolder noSimulator;
    ::setenv("VENTRIXSIM_RUNTIME_DIR", noSimulator.path().c_str(), 1);
    ::setenv("VENTRIXSIM_NO_AUTOSTART", "1", 1);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialised, so sin_port is 0 and bind lets the system choose a free port; getsockname
    // below reads back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(fd, 1);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ServerProcess server(ntohs(address.sin_port), {});
    EXPECT_TRUE(server.waitFor("Exiting..."));
    // The socket stays open until the server has ended, so the port is taken for the server's
    // whole run.
    EXPECT_EQ(server.stop(), 1);
    ::close(fd);
    const std::string output = server.output();
    EXPECT_NE(output.find("ERROR: Failed to open listener port"), std::string::npos) << output;
    // Counting, not just finding, catches the exit message being printed twice on this path.
    EXPECT_EQ(countOf(output, "Exiting..."), 1u) << output;
}

TEST(GdbServerProgramTest, ProbeThatAppearsLaterIsConnectedSilently)
{
    PrivateSimulator sim("ARM7TDMI.json");
    // The simulator is stopped before the server starts, so the server's first attempt to open the
    // probe fails.
    sim.stop();
    const int port = freePort();
    ServerProcess server(port, {});
    ASSERT_TRUE(server.waitFor("Listening on TCP/IP port")) << server.output();
    // Both lines are awaited before the debugger connects, so the session starts while no probe is
    // reachable.
    ASSERT_TRUE(server.waitFor("ERROR: Can not connect to Ventrix.")) << server.output();

    // A debugger that connects meanwhile keeps its session while the server
    // keeps looking for the probe.
    const std::string output = runGdb(COUNTER_ARM, port,
                                      {
                                          "shell sleep 1",
                                          "info registers pc",
                                          "detach",
                                      });
    EXPECT_NE(output.find("pc             0x"), std::string::npos) << output;
    // The register read is answered and the connection is not dropped, although no probe is open
    // yet.
    EXPECT_EQ(output.find("Remote connection closed"), std::string::npos) << output;

    // The server is not told about the restart; it must find the probe by itself, and "JTAG ID:"
    // shows that it did.
    ASSERT_TRUE(sim.start());
    EXPECT_TRUE(server.waitFor("JTAG ID:")) << server.output();
    const std::string log = server.output();
    // The first attempt's probe-library error and the server's own, nothing after.
    EXPECT_EQ(countOf(log, "ERROR: "), 2u) << log;
    // One USB failure line means the retries after the first attempt add no further error lines.
    EXPECT_EQ(countOf(log, "Could not connect to Ventrix via USB"), 1u) << log;
    EXPECT_EQ(log.find("Connection to debugger closed !"), std::string::npos) << log;
}

TEST(GdbServerProgramTest, ProbeLostWhileTheCoreRunsEndsTheSession)
{
    PrivateSimulator sim("ARM7TDMI.json");
    ASSERT_TRUE(sim.running());
    const int port = freePort();
    ServerProcess server(port, {});
    ASSERT_TRUE(server.ready()) << server.output();

    Debugger gdb(Debugger::connectTo(port));
    // qRcmd carries the monitor command hex-encoded, which Debugger::hex produces.
    gdb.exchange("qRcmd," + Debugger::hex("endian little"));
    EXPECT_EQ(gdb.exchange("M200000,4:feffffea"), "OK");  // b .
    // Register f (15, the pc) gets its value in target byte order, so with little endian
    // "00002000" is 0x00200000, the address written above.
    EXPECT_EQ(gdb.exchange("Pf=00002000"), "OK");
    // Sent without waiting, because the continue packet only answers when the core stops.
    gdb.send("c");
    ASSERT_TRUE(server.waitFor("Starting target CPU...")) << server.output();

    ASSERT_EQ(VENTRIXARM_SelectUSB(0), 0);
    // The test opens its own connection to the simulator through the probe library; a null result
    // is taken as success here.
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    char answer[128];
    VENTRIXARM_ExecCommand("SimFault ProbeGone 1000", answer, sizeof answer);
    VENTRIXARM_Close();

    // Losing the probe while the core runs must end the debugger's session from the server's side.
    EXPECT_TRUE(gdb.closedByServer()) << server.output();
    EXPECT_NE(server.output().find("Connection to debugger closed !"), std::string::npos) << server.output();
    // The probe thread opens the probe again once it is back.
    EXPECT_TRUE(server.waitFor("JTAG ID:", 2)) << server.output();
}

TEST(GdbServerProgramTest, ResetPacketUsesTheCurrentResetTypeAndKeepsTheSettings)
{
    PrivateSimulator sim("ARM7TDMI.json");
    ASSERT_TRUE(sim.running());
    const int port = freePort();
    // Type 3 halts without a reset.
    ServerProcess server(port, {}, {}, "[TARGET]\nResetType = 3\nResetDelay = 20\n");
    ASSERT_TRUE(server.ready()) << server.output();

    Debugger gdb(Debugger::connectTo(port));
    gdb.exchange("qRcmd," + Debugger::hex("endian little"));
    // The session has chosen a normal reset: the core restarts at its reset vector.
    EXPECT_EQ(gdb.exchange("Pf=00002000"), "OK");
    // Sent without waiting for an answer; the next exchange reads the pc back.
    gdb.send("r");
    EXPECT_EQ(gdb.exchange("pf"), "00000000");
    // "monitor reset" chooses the type the next resets use.
    gdb.exchange("qRcmd," + Debugger::hex("reset 3"));
    EXPECT_EQ(gdb.exchange("Pf=00002000"), "OK");
    gdb.send("r");
    // Reset type 3 leaves the pc at the value just written, unlike the normal reset above.
    EXPECT_EQ(gdb.exchange("pf"), "00002000");
    EXPECT_EQ(gdb.exchange("D"), "OK");

    // After the server has ended, its settings file must still hold both values it was started
    // with.
    EXPECT_EQ(server.stop(), 0);
    const std::string settings = readFile(server.programFile("VentrixGDBServer.ini"));
    EXPECT_NE(settings.find("ResetType = 3"), std::string::npos) << settings;
    EXPECT_NE(settings.find("ResetDelay = 20"), std::string::npos) << settings;
}

TEST(GdbServerProgramTest, ProbeLibraryLogLinesReachTheLogFileWhole)
{
    PrivateSimulator sim("ARM7TDMI.json");
    ASSERT_TRUE(sim.running());
    ServerProcess server(freePort(), {}, {}, "[LOG]\nLogFileEnabled = 1\n");
    ASSERT_TRUE(server.waitFor("JTAG ID:")) << server.output();
    EXPECT_EQ(server.stop(), 0);
    const std::string log = readFile(server.programFile("VentrixGDB.log"));
    // The CR LF on both sides requires the probe library's line to sit whole on a line of its own,
    // with that prefix.
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\n02-00-[0-9]{8}-[0-9A-F]{4}: Connecting to Ventrix via USB\r\n")))
        << log;
    // No line may carry a prefix whose last field is 0000.
    EXPECT_FALSE(std::regex_search(log, std::regex("02-00-[0-9]{8}-0000: "))) << log;
}

}  // namespace
