// Framing of the remote protocol against a running session.
#include "ServerFixture.h"

#include "gdbserver/GdbLog.h"

namespace {

class RspTest : public ServerTest {
protected:
    RspTest()
    {
        connectTarget();
        startSession();
    }
};

TEST_F(RspTest, ChecksumIsVerifiedAndBadFramesAreRefused)
{
    gdb->sendRaw("$?#3f");
    EXPECT_EQ(gdb->readByte(), '+');
    EXPECT_EQ(gdb->receive(), "S0f");

    gdb->sendRaw("$?#40");
    EXPECT_EQ(gdb->readByte(), '-');
    EXPECT_NE(log().find("WARNING: Bad checksum in packet (Expected: 0x3F, Found: 0x40)"), std::string::npos);

    gdb->sendRaw("$?#zz");  // not hexadecimal: refused without a warning
    EXPECT_EQ(gdb->readByte(), '-');
    EXPECT_EQ(gdb->exchange("?"), "S0f");  // the session goes on
}

TEST_F(RspTest, EmptyReplyIsFramedAsDollarHashZeroZero)
{
    gdb->send("vMustReplyEmpty");
    std::string frame;
    for (int i = 0; i < 4; ++i)
        frame += static_cast<char>(gdb->readByte());
    EXPECT_EQ(frame, "$#00");
    gdb->sendRaw("+");
}

TEST_F(RspTest, EscapesAreRemovedInBinaryWritesOnly)
{
    target.memory.load(0x100, {0, 0, 0, 0});
    // '}' 0x03 stands for '#'.
    EXPECT_EQ(gdb->exchange(std::string("X100,2:}\x03") + "A"), "OK");
    EXPECT_EQ(target.memory.u8(0x100), 0x23u);
    EXPECT_EQ(target.memory.u8(0x101), uint32_t{'A'});

    // In 'M' the brace is an ordinary (and here undecodable) character.
    EXPECT_EQ(gdb->exchange("M100,1:}0"), "E01");
    EXPECT_NE(log().find("ERROR: Failed to decode data of 'write memory' packet!"), std::string::npos);
}

TEST_F(RspTest, InterruptCharacterBetweenPacketsOnly)
{
    // Inside a packet 0x03 is data (and makes this packet unknown).
    EXPECT_EQ(gdb->exchange(std::string("y\x03")), "");
    // Between packets it asks for a halt; while the core is not executing,
    // the next step reports signal 2 without stepping.
    gdb->sendRaw("\x03");
    EXPECT_EQ(gdb->exchange("s"), "T02");
    EXPECT_FALSE(target.called("StepComposite"));
    EXPECT_NE(log().find("Debugger requested to halt target..."), std::string::npos);
}

TEST_F(RspTest, PacketOfMaximumSizeIsAcceptedAndOneMoreEndsTheSession)
{
    EXPECT_EQ(gdb->exchange("q" + std::string(16383, 'a')), "");
    gdb->sendRaw("$q" + std::string(16384, 'a') + "#00");
    EXPECT_TRUE(gdb->closedByServer());
    endSession();
    EXPECT_NE(log().find("ERROR: Maximum packet size (16385) exceeded."), std::string::npos);
    EXPECT_NE(log().find("Connection to debugger closed !"), std::string::npos);
    EXPECT_FALSE(server.probe().open);  // every error line closes the probe
}

TEST_F(RspTest, RejectedReplyIsSentAgain)
{
    gdb->send("?");
    std::string first;
    for (int c; (c = gdb->readByte()) != '#';)
        first += static_cast<char>(c);
    gdb->readByte();
    gdb->readByte();
    gdb->sendRaw("-");
    EXPECT_EQ(first, "$S0f");
    EXPECT_EQ(gdb->receive(), "S0f");
}

}  // namespace
