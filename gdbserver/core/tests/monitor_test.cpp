// Monitor commands, help text and script files.
#include "ServerFixture.h"

#include "gdbserver/Banner.h"
#include "gdbserver/GdbLog.h"
#include "platform/testing/TempFolder.h"

namespace {

class MonitorTest : public ServerTest {
protected:
    // No session runs here. reply() calls the monitor directly.
    MonitorTest() { connectTarget(); }
};

TEST_F(MonitorTest, CommandReplies)
{
    // GetSpeed is scripted, so every speed reply reports 4000 kHz. 4000000 is flagged as Hz, and
    // SetSpeed is checked below to have received 4000.
    target.script.GetSpeed.returns(4000);  // the probe stays at 4000 kHz whatever is asked
    // Without '=', "semihosting enable 0x20" keeps the vector at 0x08, and with '=' the vector
    // becomes 0x20. The MemU8 read at 0x101 returns 0x56 from the word 0x12345678 written at
    // 0x100, so the word is stored little endian. In "cp15 257 0 0 2" the first field is reported
    // as 1.
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"reg", "Unsupported register !"},
        {"reg pc", "Reading register (PC = 0x00000000)"},
        {"speed 4000000", "ERROR: JTAG speed too high. Unit is kHz, not Hz. JTAG speed set to 4000 kHz"},
        {"speed 12", "JTAG speed set to 4000 kHz"},
        {"semihosting enable 0x20", "Semi-hosting enabled (VectorAddr = 0x08)"},
        {"semihosting enable = 0x20", "Semi-hosting enabled (VectorAddr = 0x20)"},
        {"semihosting ThumbSWI 0x100", "Semi-hosting Thumb SWI number set to 0xAB"},
        {"semihosting ARMSWI 0x654321", "Semi-hosting ARM SWI number set to 0x654321"},
        {"wice 2 5", "Writing ICE register #0x02 (Value = 0x00000005)"},
        {"wice 2 = 5", "Expected an decimal digit (0-9)"},
        {"MemU32 0x", "Expected a hexadecimal digit (0-9, A-F) after hex specified \"0x\""},
        {"MemU32 0x100 = 0x12345678", "Writing 0x12345678 @ address 0x00000100"},
        {"mww 0x100", "Reading from address 0x00000100 (Data = 0x12345678)"},
        {"MemU8 0x101", "Reading from address 0x00000101 (Data = 0x56)"},
        {"MemU8 0x900", "Reading from address 0x00000900 (Failed)"},
        {"reset", "Resetting target"},
        {"reset 1, 20", "Resetting target (halt with breakpoint @ address 0)"},
        {"reset 9", "Resetting target (Type = 9)"},
        {"cp15 1,0,0,0 = 0x5", "Writing CP15 register (1,0,0,0 = 0x00000005)"},
        {"cp15 257 0 0 2", "Reading CP15 register (1,0,0,2 = 0x00000000)"},
        {"jtagconf 4,1", "JTAG configuration changed: IRPre = 4, DRPre = 1"},
        {"endian little", "Target endianess set to \"little endian\""},
        {"interface SWD", "Select SWD as target interface"},
        {"select IP = probe.example", "Select connection via TCP/IP"},
        {"flash device = \"My Device\"", "Select flash device: My Device"},
        {"flash download 0", "Flash download disabled"},
        {"AllowRemoteRead 5", "AllowRemoteRead ON"},
        {"ReadClocks 7", "ReadClocks = 7"},
        {"VerifyDownload 1", "VerifyDownload ON"},
        {"EnableChecks", "EnableChecks"},
        {"sleep 1", "Sleep 1ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reply(c.command), c.reply) << c.command;

    EXPECT_TRUE(target.called("SetSpeed", {4000}));
    EXPECT_TRUE(target.called("ExecCommand", {"Device = My Device"}));
    EXPECT_TRUE(target.called("ExecCommand", {"SetAllowRemoteRead = 1"}));
    // The select, endian and VerifyDownload commands change the server's configuration, not only
    // the reply text.
    EXPECT_EQ(server.config().hostName(), "probe.example");
    EXPECT_EQ(server.config().Endian, 0);
    EXPECT_EQ(server.config().VerifyDownload, 1);
}

TEST_F(MonitorTest, RegisterCommandWritesStraightToTheCore)
{
    target.memory.load(0x40, {0x78, 0x56, 0x34, 0x12});
    // "reg sp" writes core register index 15 directly.
    EXPECT_EQ(reply("reg sp = 0x1234"), "Writing register (R15 = 0x00001234)");
    EXPECT_EQ(target.regs[15], 0x1234u);
    // "(0x40" takes the value from memory: bytes 78 56 34 12 at 0x40 read as 0x12345678. 0x80
    // holds no bytes, so the next read fails.
    EXPECT_EQ(reply("reg r1 (0x40"), "Writing register (R1 = 0x12345678)");
    // A failed read is the command's own reply, not an error line that would
    // close the probe.
    EXPECT_EQ(reply("reg r1 = (0x80"), "Failed to read memory from address 0x00000080");

    // On the CM3 family, msp is core index 17. On the CF family, r0 is refused.
    target.family = VENTRIXARM_DEV_FAMILY_CM3;
    EXPECT_EQ(reply("reg msp = 7"), "Writing register (R17 = 0x00000007)");
    EXPECT_EQ(target.regs[17], 7u);
    target.family = VENTRIXARM_DEV_FAMILY_CF;
    EXPECT_EQ(reply("reg r0"), "Unsupported register !");
}

TEST_F(MonitorTest, BreakpointAndWatchpointCommands)
{
    // The extra argument 1 to setbp reaches SetBPEx as mode 2. "bd W 0x2003 0x55" sets a
    // watchpoint at 0x2000 with data 0x55 and mask 0, and bdh 0x3001 sets one at 0x3000.
    reply("setbp 0x1000 1");
    EXPECT_TRUE(target.called("SetBPEx", {0x1000, 2}));
    reply("bd W 0x2003 0x55");
    EXPECT_TRUE(target.called("SetWP", {0x2000, 3, 0x55, 0, 9, 0xF6}));
    reply("bdh 0x3001");
    EXPECT_TRUE(target.called("SetWP", {0x3000, 1, 0, 0xFFFFFFFF, 8, 0xF7}));
    EXPECT_EQ(target.watchpoints.size(), 2u);

    // Handle 7 does not exist and only gives a warning. Handle 2 removes one of the two
    // watchpoints, and clrbp clears only breakpoints.
    reply("clrwp 7");
    EXPECT_NE(log().find("WARNING: Watchpoint with handle 0x0007 not found"), std::string::npos);
    reply("clrwp 2");
    EXPECT_EQ(target.watchpoints.size(), 1u);
    reply("clrbp");
    EXPECT_TRUE(target.breakpoints.empty());
    EXPECT_EQ(target.watchpoints.size(), 1u);
}

TEST_F(MonitorTest, HelpListsDocumentedCommandsOnly)
{
    std::string text;
    // The help text starts with the banner, then a blank line, then the command names in
    // 16-character columns. AllowRemoteRead works as a command but is not listed.
    EXPECT_EQ(server.monitor().execute("help", text), MONITOR_HELP);
    EXPECT_EQ(text.substr(0, text.find("\r\n\r\n")), GDBSERVER_Banner());
    EXPECT_NE(
        text.find(
            "Available remote commands are:\r\n\r\n  remoteport      port            select          interface       "
            "\r\n  if              jtagconf        endian          speed           "),
        std::string::npos);
    EXPECT_NE(text.find("semihosting ThumbSWI  "), std::string::npos);
    EXPECT_EQ(text.find("AllowRemoteRead"), std::string::npos);

    EXPECT_EQ(reply("help flash device"),
              "\r\nSyntax: flash device <DeviceName>\r\n\r\nSelects the specified flash device for flash programming. "
              "This is necessary\r\nto use the flash download and/or flash breakpoints features.");
    EXPECT_EQ(reply("help halt"), "\r\nSyntax: halt\r\n\r\nHalts the target CPU.");
    // "HELP" in capitals also works. A known command without a description gets a fixed sentence,
    // and an empty command also yields MONITOR_HELP.
    EXPECT_EQ(reply("HELP EnableChecks"), "\r\nSyntax: EnableChecks\r\n\r\nNo description available for this command.");
    EXPECT_EQ(reply("help bogus"), "This is an unknown remote command.");
    EXPECT_EQ(server.monitor().execute("", text), MONITOR_HELP);

    EXPECT_EQ(server.monitor().execute("regsx", text), MONITOR_UNKNOWN);
    EXPECT_NE(log().find("WARNING: Unsupported remote command \"regsx\""), std::string::npos);
}

TEST_F(MonitorTest, ScriptFilesSkipCommentsAndCutLongLines)
{
    TempFolder folder;
    // 17 characters of prefix, 493 zeros, '7' and 89 eights make 600. The '7' is the 511th
    // character. The line is cut before the eights, so the word at 0x100 becomes 7.
    const std::string longLine = "MemU32 0x100 = 0x" + std::string(493, '0') + "7" + std::string(89, '8');
    ASSERT_EQ(longLine.size(), 600u);
    // The ';', '//' and block comments are skipped, so the MemU8 at 0x10 inside the block never
    // runs. Leading spaces are trimmed, and the empty line is skipped.
    const std::string script = folder.write("init.gdb", "; a comment\r\n"
                                                        "// another\n"
                                                        "/* block\n   MemU8 0x10 = 1 */\n"
                                                        "  MemU8 0x20 = 2\n"
                                                            + longLine + "\n\nbogus command\n");
    server.monitor().runScriptFile(script);
    EXPECT_FALSE(target.memory.contains(0x10));
    EXPECT_EQ(target.memory.u8(0x20), 2u);
    EXPECT_EQ(target.memory.u32(0x100), 7u);
    EXPECT_NE(log().find("Executing script file [" + script + "] ..."), std::string::npos);
    EXPECT_NE(log().find("Writing 0x02 @ address 0x00000020\n"), std::string::npos);
    EXPECT_NE(log().find("WARNING: Unsupported remote command \"bogus command\""), std::string::npos);

    server.monitor().runScriptFile(folder.file("missing.gdb"));
    EXPECT_NE(log().find("WARNING: Could not open script file."), std::string::npos);
}

TEST_F(MonitorTest, LoadBinaryFile)
{
    TempFolder folder;
    const std::string file = folder.write("image.bin", std::string("\x01\x02\x03\x04\x05", 5));
    // Five bytes are downloaded to 0x4000..0x4004. A missing file and the endless devices give the
    // same error reply.
    EXPECT_EQ(reply("loadbin \"" + file + "\", 0x4000"), "Binary file loaded successfully (5 bytes downloaded)");
    EXPECT_EQ(target.memory.u8(0x4004), 5u);
    EXPECT_NE(log().find("Downloading 5 bytes @ address 0x00004000"), std::string::npos);
    EXPECT_EQ(reply("loadbin " + folder.file("none.bin")), "ERROR: Could not open file");
    // Files that never end are refused instead of read until memory runs out.
    for (const char* endless : {"/dev/zero", "/dev/stdin"})
        EXPECT_EQ(reply(std::string("loadbin ") + endless), "ERROR: Could not open file") << endless;
}

}  // namespace
