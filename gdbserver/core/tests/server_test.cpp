// Target connection ladder, command line and the log.
#include "ServerFixture.h"

#include "gdbserver/Banner.h"
#include "gdbserver/GdbLog.h"
#include "gdbserver/StatusTexts.h"
#include "platform/testing/TempFolder.h"

#include <cstring>
#include <regex>

namespace {

// Simulates one round of the probe watcher. If the probe is closed it is opened first. Then, with
// the probe's lock held, a target connection is attempted. The open flag is read again at 22
// because the open at 20 can fail, and in that case no connection is attempted.
class ConnectionTest : public ServerTest {
protected:
    void poll()
    {
        if (!server.probe().open)
            server.probeWatch().open(false);
        ProbeLockGuard guard(server.probe().lock);
        if (server.probe().open)
            server.probeWatch().connectTarget();
    }
};

TEST_F(ConnectionTest, TargetIsConnectedOnTheSecondPollWithSupply)
{
    // At 1200 mV no number of polls connects the target.
    target.vtarget = 1200;
    for (int i = 0; i < 3; ++i)
        poll();
    EXPECT_FALSE(server.probe().targetConnected);
    // Once the supply is back at 3300 mV, the first poll still leaves the target unconnected and
    // only the second one connects it.
    target.vtarget = 3300;
    poll();
    EXPECT_FALSE(server.probe().targetConnected);
    poll();
    EXPECT_TRUE(server.probe().targetConnected);
    EXPECT_STREQ(server.status().CoreName.load(), "ARM7");
    EXPECT_EQ(server.status().TargetState, TARGET_HALTED);
    // The log has to carry the chain report for the simulated core: one device, an IR length of 4,
    // and the ARM7 JTAG ID.
    EXPECT_NE(log().find("\nVentrix found 1 JTAG device, Total IRLen = 4\nJTAG ID: 0x3F0F0F0F (ARM7)\n"),
              std::string::npos);

    // At 900 mV, checkSupplyVoltage called under the probe lock returns false and logs the
    // disconnect warning.
    target.vtarget = 900;
    {
        ProbeLockGuard guard(server.probe().lock);
        EXPECT_FALSE(server.probeWatch().checkSupplyVoltage());
    }
    EXPECT_NE(log().find("WARNING: Supply voltage too low, target disconnected"), std::string::npos);
}

TEST_F(ConnectionTest, ThreeFailedAttemptsStopUntilTheSupplyReturns)
{
    // With every connect attempt failing, twelve polls still give only three attempts. The two
    // reset variants are logged between the failures.
    target.script.HasError.returns(1);
    for (int i = 0; i < 12; ++i)
        poll();
    EXPECT_EQ(server.status().ConnectAttempts, 3);
    const std::string text = log();
    EXPECT_NE(text.find("Resetting target and trying again to connect..."), std::string::npos);
    EXPECT_NE(text.find("Resetting target using BP@0 and trying again to connect..."), std::string::npos);
    size_t failures = 0;
    // The search restarts one character past each hit, so every occurrence of the error text is
    // counted once.
    for (size_t at = 0; (at = text.find("ERROR: Could not connect to target.", at)) != std::string::npos; ++at)
        ++failures;
    EXPECT_EQ(failures, 3u);

    // Clearing the error is not enough on its own, because the next poll still does not connect.
    // The attempt count goes back to 0 only after the supply drops to 0. After that, two polls at
    // 3300 mV connect again, as in the first test.
    target.script.HasError.returns(0);
    poll();
    EXPECT_FALSE(server.probe().targetConnected);
    target.vtarget = 0;
    poll();
    EXPECT_EQ(server.status().ConnectAttempts, 0);
    target.vtarget = 3300;
    poll();
    poll();
    EXPECT_TRUE(server.probe().targetConnected);
}

TEST_F(ServerTest, CommandLine)
{
    TempFolder folder;
    const std::string script = folder.write("start.gdb", "speed 12\n");
    // "0x92C" is hexadecimal for 2348, so -PORT is accepted in upper case and with a hex value.
    // Parsing continues past "-unknown", since the -x after it still runs its script. A trailing
    // "-xc" with nothing after it is reported.
    server.processCommandLine({"-PORT", "0x92C", "-unknown", "-x", script, "-xc"});
    EXPECT_EQ(server.config().Port, 2348);
    EXPECT_NE(log().find("Executing script file [" + script + "] ..."), std::string::npos);
    EXPECT_NE(log().find("ERROR: Missing command line parameter after command '-xc'."), std::string::npos);

    // 70000 does not fit a TCP port, so Port keeps its earlier value of 2348.
    server.processCommandLine({"-port", "70000"});
    EXPECT_EQ(server.config().Port, 2348);
    EXPECT_EQ(server.config().ListenAll, 0);
    server.processCommandLine({"-listenall"});
    EXPECT_EQ(server.config().ListenAll, 1);

    // The message names the option as documented, however it was typed.
    server.processCommandLine({"-X"});
    EXPECT_NE(log().find("ERROR: Missing command line parameter after command '-x'."), std::string::npos);
}

TEST_F(ServerTest, ProbeLogTextReachesTheLogFileLineByLine)
{
    TempFolder folder;
    ASSERT_EQ(GDBLOGFILE_Open(folder.file("VentrixGDB.log"), GDBSERVER_Banner()), 0);
    ASSERT_TRUE(server.probeWatch().open(false));
    ASSERT_NE(target.logHandler, nullptr);
    // The probe's log callback receives text in pieces. "Reset(type 0" arrives without a newline,
    // so it is held back until the rest of its line comes in.
    target.logHandler("Connecting to Ventrix via USB\n");
    target.logHandler("Reset(type 0");
    target.logHandler(", delay 0 ms)\n");
    GDBLOGFILE_Close();
    const std::string text = folder.read("VentrixGDB.log");
    // One kind-2 entry per completed line, each with its own length; the
    // times are whatever the clock said.
    EXPECT_TRUE(std::regex_search(text, std::regex("\r\n02-00-[0-9]{8}-001D: Connecting to Ventrix via USB\r\n"
                                                   "02-00-[0-9]{8}-0019: Reset\\(type 0, delay 0 ms\\)\r\n$")))
        << text;
    // Neither the trailing newlines nor the held-back piece produce an empty entry.
    EXPECT_FALSE(std::regex_search(text, std::regex("02-00-[0-9]{8}-0000: "))) << text;
}

TEST(GdbLogTest, TextBufferDropsWholeOldLines)
{
    // The buffer sits 10 bytes below GDBLOG_TEXT_MAX, so appending 12 bytes overflows it. The
    // expected size shows that all 70001 bytes up to and including the newline at index 70000 are
    // dropped, not just the 101 bytes of the first line.
    std::string buffer(GDBLOG_TEXT_MAX - 10, 'a');
    buffer[100] = '\n';
    buffer[70000] = '\n';
    GDBLOG_AppendText(buffer, "new line!!\r\n");
    EXPECT_EQ(buffer.size(), GDBLOG_TEXT_MAX - 10 - 70001 + 12);
    EXPECT_TRUE(buffer.ends_with("new line!!\r\n"));

    // When the old text has no newline at all, the whole of it is discarded.
    std::string noLines(GDBLOG_TEXT_MAX, 'b');
    GDBLOG_AppendText(noLines, "x\r\n");
    EXPECT_EQ(noLines, "x\r\n");
}

TEST(GdbLogTest, LogFileEntries)
{
    TempFolder folder;
    ASSERT_EQ(GDBLOGFILE_Open(folder.file("VentrixGDB.log"), GDBSERVER_Banner()), 0);
    // Ordinary output becomes a kind-3 entry with a zero time field. Its length is 000A, which is
    // 10, the length of "Plain line" without the newline.
    GDBLOG_Out("Plain line\n");
    // Received bytes are logged in hex, two digits per byte. '$' 'g' '#' '6' '7' and 0x03 give 24
    // 67 23 36 37 03, with a length of 6.
    GDBLOGFILE_Write(GDBLOG_RECEIVED, std::string_view("$g#67\x03", 6));
    // "first" is logged with length 5, so the CR is not counted. "second" is put together from two
    // calls.
    GDBLOGFILE_ProbeText("first\r\nsec");
    GDBLOGFILE_ProbeText("ond\n");
    GDBLOGFILE_Close();
    const std::string text = folder.read("VentrixGDB.log");
    EXPECT_EQ(text.rfind(GDBSERVER_Banner() + " LogFile\r\nLogging started @ ", 0), 0u);
    EXPECT_NE(text.find("03-00-00000000-000A: Plain line\r\n"), std::string::npos);
    EXPECT_NE(text.find("-0006: 246723363703\r\n"), std::string::npos);
    EXPECT_NE(text.find("00-01-"), std::string::npos);
    EXPECT_NE(text.find("02-00-"), std::string::npos);
    EXPECT_NE(text.find("-0005: first\r\n"), std::string::npos);
    EXPECT_NE(text.find("-0006: second\r\n"), std::string::npos);
}

TEST(ProbeLockTest, HeldAcrossInstancesThroughTheLockFile)
{
    TempFolder folder;
    // Two ProbeLock objects on the same file behave like two separate server instances sharing one
    // probe.
    ProbeLock first(folder.file("probe.lock"));
    ProbeLock second(folder.file("probe.lock"));
    int deferred = 0;
    first.setDeferredAction([&] { ++deferred; });
    first.acquire();
    // A second acquire is refused even from the holder itself.
    EXPECT_FALSE(first.tryAcquire());  // not re-entrant
    EXPECT_FALSE(second.tryAcquire());
    // A requested deferred action runs during release, and it runs exactly once.
    first.requestDeferred();
    first.release();
    EXPECT_EQ(deferred, 1);
    EXPECT_TRUE(second.tryAcquire());
    second.release();
}

}  // namespace

namespace {

TEST(StatusTextTest, WindowTexts)
{
    // A speed of 7 kHz maps to the 30 kHz entry. For 1334 kHz the entry keeps kHz 1334 but its
    // text reads "1333 kHz".
    EXPECT_STREQ(GDBVIEW_SpeedChoices()[GDBVIEW_SpeedIndex(7)].text, "30 kHz");
    EXPECT_EQ(GDBVIEW_SpeedChoices()[GDBVIEW_SpeedIndex(1334)].kHz, 1334);
    EXPECT_STREQ(GDBVIEW_SpeedChoices()[GDBVIEW_SpeedIndex(1334)].text, "1333 kHz");

    ServerStatusValues s;
    EXPECT_EQ(GDBVIEW_TargetText(s), "No communication");
    EXPECT_EQ(GDBVIEW_VoltageText(s), "");
    s.ProbeState = 2;
    // 3296 mV is shown with two decimals, as "3.30 V". In the default state the voltage text is
    // empty.
    s.VTref = 3296;
    s.ConnectAttempts = 2;
    EXPECT_EQ(GDBVIEW_VoltageText(s), "3.30 V");
    EXPECT_TRUE(GDBVIEW_ConnectOffered(s));
    s.TargetState = TARGET_EXECUTING;
    std::strcpy(s.CoreName, "ARM9");
    s.CoreId = 0x0792603F;
    // Before a debugger connects, the target text shows the core id. Once a debugger is connected
    // it shows the run state instead.
    EXPECT_EQ(GDBVIEW_TargetText(s), "ARM9, Core Id: 0x0792603F");
    s.DebuggerState = DEBUGGER_CONNECTED;
    // The address is printed most significant byte first, so 0x7F000001 becomes 127.0.0.1.
    s.DebuggerAddr = 0x7F000001;
    EXPECT_EQ(GDBVIEW_TargetText(s), "ARM9, Executing");
    EXPECT_EQ(GDBVIEW_DebuggerText(s), "Connected to 127.0.0.1");
    s.BytesDownloaded = 4096;
    // 4096 bytes are shown as "4 KB".
    EXPECT_EQ(GDBVIEW_DownloadedText(s), "4 KB downloaded");
    s.NumDevices = 2;
    s.TotalIRLen = 9;
    EXPECT_EQ(GDBVIEW_ChainText(s), "2 JTAG devices, IRLen=9");
    // The speed value 0xFFFF stands for adaptive clocking.
    EXPECT_EQ(GDBVIEW_SpeedText(0xFFFF), "Adaptive");
}

}  // namespace
