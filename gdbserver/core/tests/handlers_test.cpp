// The packet handlers against the fake probe.
#include "ServerFixture.h"

#include "gdbserver/GdbLog.h"

namespace {

class HandlerTest : public ServerTest {
protected:
    void start(int family = VENTRIXARM_DEV_FAMILY_ARM7, bool bigEndian = true)
    {
        target.family = family;
        // Registers are not preset here. SessionPresetsRegisters shows that with InitRegs set, R3
        // becomes 0 and the status register becomes 0xD3.
        server.config().InitRegs = 0;
        server.config().Endian = bigEndian ? 1 : 0;
        connectTarget();
        startSession();
    }
    std::string registerText(const std::string& all, int number)
    {
        // GDB_RegisterOffset gives a byte offset, and each byte is two hex characters, so it is
        // doubled. Eight characters make one 32-bit register.
        return all.substr(GDB_RegisterOffset(number) * 2, 8);
    }
};

TEST_F(HandlerTest, RegistersAreSentInTargetByteOrder)
{
    target.regs[9] = 0x00008000;  // ARM PC
    target.regs[8] = 0x000000D3;  // SVC mode
    start();
    const std::string all = gdb->exchange("g");
    // 336 hex characters are 168 bytes of register data.
    ASSERT_EQ(all.size(), 336u);
    EXPECT_EQ(registerText(all, 15), "00008000");
    EXPECT_EQ(registerText(all, 25), "000000d3");
    gdb.reset();
    endSession();

    // In the second session Endian is 0, so the same PC 0x00008000 goes out as bytes 00 80 00 00.
    // In the big-endian session above it went out as "00008000".
    target.regs[9] = 0x00008000;
    server.config().Endian = 0;
    startSession();
    EXPECT_EQ(registerText(gdb->exchange("g"), 15), "00800000");
}

TEST_F(HandlerTest, ArmBankedRegistersFollowTheCoreMode)
{
    target.regs[8] = 0x11;  // FIQ
    target.regs[18] = 0x88;
    target.regs[23] = 0x1313;
    target.regs[10] = 0xBAD;
    target.regs[26] = 0x2600;  // SVC stack pointer
    start();
    // With CPSR 0x11 (FIQ), GDB register 8 reads regs[18] and GDB register 13 reads regs[23].
    // Writing GDB register 14 lands in regs[24] and leaves regs[16] untouched.
    EXPECT_EQ(gdb->exchange("p8"), "00000088");
    EXPECT_EQ(gdb->exchange("pd"), "00001313");

    EXPECT_EQ(gdb->exchange("Pe=00000042"), "OK");
    EXPECT_EQ(target.regs[24], 0x42u);
    EXPECT_EQ(target.regs[16], 0u);

    // Leaving FIQ for SVC mode keeps every bank as it was, and the banked
    // registers read next are SVC's.
    EXPECT_EQ(gdb->exchange("P19=000000d3"), "OK");
    // Only the status register changes; each bank keeps its value. Once the mode is SVC, GDB
    // register 13 maps to regs[26], and regs[23] keeps FIQ's 0x1313.
    EXPECT_EQ(target.regs[8], 0xD3u);
    EXPECT_EQ(target.regs[18], 0x88u);
    EXPECT_EQ(target.regs[23], 0x1313u);
    EXPECT_EQ(target.regs[10], 0xBADu);
    EXPECT_EQ(target.regs[26], 0x2600u);
    EXPECT_EQ(gdb->exchange("pd"), "00002600");
    EXPECT_EQ(gdb->exchange("Pd=00004000"), "OK");
    EXPECT_EQ(target.regs[26], 0x4000u);
    EXPECT_EQ(target.regs[23], 0x1313u);

    // All registers written at once belong to the mode they were read in;
    // the status register goes last.
    std::string all = gdb->exchange("g");
    // The status register is set to FIQ and SP to 0x5000. The SP lands in the SVC bank (regs[26])
    // because the status register is applied last. Afterwards the FIQ SP in regs[23] is what 'pd'
    // reads.
    all.replace(GDB_RegisterOffset(25) * 2, 8, "00000011");
    all.replace(GDB_RegisterOffset(13) * 2, 8, "00005000");
    EXPECT_EQ(gdb->exchange("G" + all), "OK");
    EXPECT_EQ(target.regs[8], 0x11u);
    EXPECT_EQ(target.regs[26], 0x5000u);
    EXPECT_EQ(target.regs[23], 0x1313u);
    EXPECT_EQ(gdb->exchange("pd"), "00001313");
}

TEST_F(HandlerTest, CortexMStackPointerFollowsControl)
{
    target.regs[17] = 0x20001000;  // MSP
    target.regs[18] = 0x20002000;  // PSP
    target.regs[27] = 2;           // CONTROL: process stack
    start(VENTRIXARM_DEV_FAMILY_CM3, false);
    // CONTROL value 2 selects the process stack, so SP reads regs[18] (0x20002000). In
    // little-endian order that is "00200020".
    EXPECT_EQ(gdb->exchange("pd"), "00200020");
}

TEST_F(HandlerTest, RegisterPacketErrors)
{
    start();
    // "p30" asks for register 0x30 = 48, which is unsupported: the reply is zeros plus a warning.
    // A bad hex number, a missing '=' or too few value digits give E01. A write to unsupported
    // register 0x40 is still answered OK.
    EXPECT_EQ(gdb->exchange("p30"), "00000000");
    EXPECT_NE(log().find("WARNING: Unsupported register (#48)"), std::string::npos);
    EXPECT_EQ(gdb->exchange("pz"), "E01");
    EXPECT_EQ(gdb->exchange("P1"), "E01");
    EXPECT_EQ(gdb->exchange("P1=12"), "E01");
    EXPECT_EQ(gdb->exchange("P40=00000000"), "OK");
}

TEST_F(HandlerTest, ShortWriteOfAllRegistersKeepsTheRest)
{
    target.regs[1] = 0x11111111;
    target.regs[9] = 0x8000;
    start();
    // Eight hex digits cover only R0, so R0 becomes 5 and the rest keep their values.
    EXPECT_EQ(gdb->exchange("G00000005"), "OK");
    EXPECT_EQ(target.regs[0], 5u);
    EXPECT_EQ(target.regs[1], 0x11111111u);
    EXPECT_EQ(target.regs[9], 0x8000u);
}

TEST_F(HandlerTest, SessionPresetsRegisters)
{
    target.regs[3] = 0x33;
    server.config().InitRegs = 1;
    connectTarget();
    startSession();
    const std::string all = gdb->exchange("g");
    EXPECT_EQ(registerText(all, 3), "00000000");
    EXPECT_EQ(registerText(all, 25), "000000d3");
    // The preset is checked only after a continue and a halt. The core registers show it once the
    // core has been started.
    gdb->send("c");  // the preset reaches the core before it runs
    gdb->sendRaw("\x03");
    EXPECT_EQ(gdb->receive(), "T05");
    EXPECT_EQ(target.regs[3], 0u);
    EXPECT_EQ(target.regs[8], 0xD3u);
}

TEST_F(HandlerTest, MemoryReadsUseTheCodeCacheNearThePC)
{
    target.regs[9] = 0x00108000;
    // With the PC at 0x108000, the read at 0x100000 goes through ReadCodeMem and the read at
    // 0x200000 goes through ReadMem. 0x300000 holds no bytes, so that read fails, and a
    // zero-length read also gets E01.
    target.memory.load(0x00100000, {1, 2, 3, 4});
    target.memory.load(0x00200000, {0xAA, 0xBB});
    start();
    EXPECT_EQ(gdb->exchange("m100000,4"), "01020304");
    EXPECT_TRUE(target.called("ReadCodeMem", {0x100000, 4}));
    EXPECT_EQ(gdb->exchange("m200000,2"), "aabb");
    EXPECT_TRUE(target.called("ReadMem", {0x200000, 2}));
    EXPECT_NE(log().find("Read 2 bytes @ address 0x00200000 (Data = 0xAABB)"), std::string::npos);

    EXPECT_EQ(gdb->exchange("m300000,2"), "E01");
    EXPECT_NE(log().find("WARNING: Failed to read memory @ address 0x00300000"), std::string::npos);
    EXPECT_EQ(gdb->exchange("m100000,0"), "E01");
}

TEST_F(HandlerTest, MemoryWrites)
{
    server.config().VerifyDownload = 1;
    start();
    // The verified download logs "Verified OK". BytesDownloaded counts 3 bytes from M and 2 from
    // X; the zero-length X adds nothing, so the total is 5.
    EXPECT_EQ(gdb->exchange("M400,3:0a0b0c"), "OK");
    EXPECT_EQ(target.memory.u8(0x402), 0x0Cu);
    EXPECT_NE(log().find("Downloading 3 bytes @ address 0x00000400 - Verified OK"), std::string::npos);
    EXPECT_EQ(gdb->exchange("X500,0:"), "OK");
    EXPECT_EQ(gdb->exchange(std::string("X500,2:\x01\x02", 10)), "OK");
    EXPECT_EQ(target.memory.u8(0x501), 2u);
    EXPECT_EQ(server.status().BytesDownloaded, 5u);
}

TEST_F(HandlerTest, MalformedMemoryPacketsReplyE01AndEndTheSession)
{
    // Each packet is sent in a fresh session. The reply is E01, the server closes the connection,
    // and an ERROR line names the cause. "m0,20000000" asks for 0x20000000 bytes, and the server
    // fails to allocate a buffer that large.
    const struct {
        const char* packet;
        const char* error;
    } cases[] = {
        {"m12,", "Failed to decode 'read memory' packet!"},
        {"mzz,4", "Failed to decode 'read memory' packet!"},
        {"M400:1", "Failed to decode 'write memory' packet!"},
        {"M400,2:01", "Failed to decode data of 'write memory' packet!"},
        {"X400,4:ab", "Failed to decode data of 'write binary' packet!"},
        {"m0,20000000", "Could not read memory, failed to alloc buffer!"},
    };
    for (const auto& c : cases) {
        start();
        EXPECT_EQ(gdb->exchange(c.packet), "E01") << c.packet;
        EXPECT_TRUE(gdb->closedByServer());
        endSession();
        EXPECT_NE(log().find(std::string("ERROR: ") + c.error), std::string::npos) << c.packet;
        GDBLOG_Clear();
    }
}

TEST_F(HandlerTest, BreakpointsAndWatchpoints)
{
    start();
    // Z0 (length 4) reaches SetBPEx with mode 1, and Z1 (length 2) with mode 2. The second z0 at
    // the same address finds nothing and gets E01 with a warning.
    EXPECT_EQ(gdb->exchange("Z0,1000,4"), "OK");
    EXPECT_TRUE(target.called("SetBPEx", {0x1000, 1}));
    EXPECT_EQ(gdb->exchange("Z1,2000,2"), "OK");
    EXPECT_TRUE(target.called("SetBPEx", {0x2000, 2}));
    EXPECT_EQ(gdb->exchange("z0,1000,4"), "OK");
    EXPECT_EQ(gdb->exchange("z0,1000,4"), "E01");
    EXPECT_NE(log().find("WARNING: Breakpoint @ address 0x00001000 not found"), std::string::npos);

    // The watchpoint at 0x103 is passed to SetWP at 0x100. The Z4 at 0x201 keeps its address, and
    // the space after the comma is accepted.
    EXPECT_EQ(gdb->exchange("Z2,103,4"), "OK");
    EXPECT_TRUE(target.called("SetWP", {0x100, 3, 0, 0xFFFFFFFF, 9, 0xF6}));
    EXPECT_EQ(gdb->exchange("Z4, 201,1"), "OK");
    EXPECT_TRUE(target.called("SetWP", {0x201, 0, 0, 0xFFFFFFFF, 8, 0xF7}));
    EXPECT_EQ(gdb->exchange("z2,103,4"), "OK");

    // With no resources left, Z0 is refused with a warning; Z0 without a length still parses that
    // far. Type 5 is not a valid z/Z type and logs an ERROR.
    target.breakpointResources = 0;
    EXPECT_EQ(gdb->exchange("Z0,3000"), "E01");
    EXPECT_NE(log().find("WARNING: No more breakpoint resources left"), std::string::npos);
    EXPECT_EQ(gdb->exchange("Z5,3000,4"), "E01");
    EXPECT_NE(log().find("ERROR: Bad \"z\" or \"Z\" packet"), std::string::npos);
}

TEST_F(HandlerTest, EndOfSessionRemovesWhatTheDebuggerLeft)
{
    start();
    gdb->exchange("Z0,1000,4");
    gdb->exchange("Z2,2000,4");
    // After the detach, the end of the session clears every breakpoint and watchpoint through
    // ExecCommand "ClrAllBPs".
    gdb->send("D");
    EXPECT_EQ(gdb->receive(), "OK");
    endSession();
    EXPECT_TRUE(target.breakpoints.empty());
    EXPECT_TRUE(target.watchpoints.empty());
    EXPECT_TRUE(target.called("ExecCommand", {"ClrAllBPs"}));
    EXPECT_NE(log().find("All pending breakpoints removed"), std::string::npos);
    EXPECT_NE(log().find("Debugger terminated connection !"), std::string::npos);
}

TEST_F(HandlerTest, ContinueReportsTheBreakpointWhenTheCoreHalts)
{
    start();
    gdb->exchange("Z0,1000,4");
    target.regs[9] = 0x1000;  // where the fake core will stop
    gdb->send("c1000");
    // The fake core is stopped only after the session reports it executing. The halt is then found
    // by the poll after the continue, not before the continue starts.
    while (server.status().TargetState != TARGET_EXECUTING)
        std::this_thread::yield();
    target.running = false;
    EXPECT_EQ(gdb->receive(), "T05");
    EXPECT_NE(log().find("...Breakpoint reached @ address 0x00001000"), std::string::npos);
}

TEST_F(HandlerTest, StepAndInterrupt)
{
    target.regs[9] = 0x100;
    start();
    // A step from 0x100 moves the PC by 4, to 0x104.
    EXPECT_EQ(gdb->exchange("s"), "T05");
    EXPECT_EQ(target.regs[9], 0x104u);

    gdb->send("c");
    // A 0x03 after "c" makes the server call Halt and reply T05, and the state returns to halted.
    gdb->sendRaw("\x03");
    EXPECT_EQ(gdb->receive(), "T05");
    EXPECT_TRUE(target.called("Halt"));
    EXPECT_EQ(server.status().TargetState, TARGET_HALTED);
}

TEST_F(HandlerTest, QueriesAndThreads)
{
    start();
    // An empty reply means the packet is unknown or unsupported. "?" reports S0f before any stop
    // has happened, and "Hx0" names an operation that H does not have, so it gets E01.
    const struct {
        const char* packet;
        const char* reply;
    } cases[] = {
        {"qSupported", "PacketSize=1024"},
        {"qSupported:multiprocess+", ""},
        {"qSymbol::", "OK"},
        {"qfThreadInfo", "l"},
        {"qC", ""},
        {"qOffsets", ""},
        {"qRcmd,", ""},  // empty command: help is the reply
        {"qRcmd,6e6f6e73656e7365", ""},
        {"Hg0", "OK"},
        {"Hc-1", "OK"},
        {"Hx0", "E01"},
        {"T0", "OK"},
        {"vCont?", ""},
        {"?", "S0f"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string got = gdb->exchange(c.packet);
        if (std::string_view(c.packet) == "qRcmd,")
            EXPECT_NE(got.find(hex("Available remote commands are:")), std::string::npos);
        else
            EXPECT_EQ(got, c.reply) << c.packet;
    }
    EXPECT_NE(log().find("WARNING: Unknown packet received: \"qSupported:multiprocess+\""), std::string::npos);
    EXPECT_NE(log().find("WARNING: Unknown packet received: \"\"\n"), std::string::npos);
    EXPECT_NE(log().find("WARNING: Unsupported remote command \"nonsense\""), std::string::npos);

    // A failed read is the command's own reply; the session goes on.
    EXPECT_EQ(gdb->exchange("qRcmd," + hex("MemU8 0x10")), hex("Reading from address 0x00000010 (Failed)") + "0D0A");
    EXPECT_EQ(gdb->exchange("qRcmd," + hex("halt")), "OK");

    // A bare "H" has no thread id; it gets "ENN" and an ERROR line.
    EXPECT_EQ(gdb->exchange("H"), "ENN");
    EXPECT_NE(log().find("ERROR: Got invalid thread id: "), std::string::npos);
}

}  // namespace
