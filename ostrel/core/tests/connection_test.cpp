// Connecting as the settings say, the connection's messages, the core ID
// rule, the status texts and the adaptive-clocking query, on the fake probe.
#include "ostrel/AppInfo.h"
#include "ostrel/ErrorBox.h"
#include "ostrel/TargetConnection.h"
#include "probe/testing/FakeProbe.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets a fresh fake probe whose first chain device has ID 0x3F0F0F0F, a scripted host,
// and a connection on the probe's API.
class OstrelConnectionTest : public ::testing::Test {
protected:
    OstrelConnectionTest()
    {
        probe.chain.aId[0] = 0x3F0F0F0F;
        host.allowUnscripted(true);  // error boxes are checked from the record
    }

    std::vector<ProbeCall> callsUpToSpeed() const
    {
        // Leaves out GetIdData and GetSpeed, so the expected lists hold only the calls that the
        // settings decide.
        std::vector<ProbeCall> calls;
        for (const ProbeCall& call : probe.calls())
            if (call.name != "GetIdData" && call.name != "GetSpeed")
                calls.push_back(call);
        return calls;
    }
    // The one error box shown, checked for the viewer's caption and kind.
    std::string errorText() const
    {
        const auto boxes = host.messageBoxes();
        // Any count other than one returns a text naming the count, so the comparison with the
        // expected message fails and shows why.
        if (boxes.size() != 1)
            return "boxes: " + std::to_string(boxes.size());
        EXPECT_EQ(boxes[0].caption, OSTREL_ProgramName() + " Error");
        EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
        EXPECT_TRUE(boxes[0].topmost);
        return boxes[0].text;
    }

    FakeProbe probe;
    ScriptedHost host;
    TargetConnection connection{probe.api()};
};

TEST_F(OstrelConnectionTest, ProgramNameAndTitleCarryTheVersion)
{
    // The minor number is padded to two digits, and the title puts a prefix before the program
    // name.
    EXPECT_EQ(OSTREL_ProgramName(), "Ostrel V4.08l");
    EXPECT_EQ(OSTREL_MainTitle(), "Tavrin Ostrel V4.08l");
}

TEST_F(OstrelConnectionTest, InterfaceChainAndSpeedFollowTheSettings)
{
    struct Case {
        const char* name;
        OstrelSettings settings;
        std::vector<ProbeCall> calls;
    };
    // Only Speed and USBPort change here, so the default settings are expected to lead to a fixed
    // SetSpeed of 4000 on USB port 2.
    OstrelSettings fixed;
    fixed.Speed = 4000;
    fixed.USBPort = 2;
    OstrelSettings adaptive = fixed;
    adaptive.UseAdaptive = 1;
    OstrelSettings chainAndMax;
    chainAndMax.UseMaxSpeed = 1;
    chainAndMax.UseAdaptive = 1;  // the maximum speed wins
    chainAndMax.MultipleTargets = 1;
    chainAndMax.TAP_Number = 3;
    chainAndMax.IRLen = 12;
    OstrelSettings network;
    network.ConnectIP = 1;
    network.HostName = "probe.local";
    network.TAP_Number = 3;  // without MultipleTargets the chain position is not used
    network.IRLen = 12;
    // Adaptive expects SetSpeed(4000) and then SetSpeed(0xFFFF). Chain expects the chain position
    // with the IR length first and the default USB port 0. Network expects the default speed 5.
    const Case cases[] = {
        {"fixed", fixed, {{"SelectUSB", {2}}, {"Open", {}}, {"ConfigJTAG", {0, 0}}, {"SetSpeed", {4000}}}},
        {"adaptive",
         adaptive,
         {{"SelectUSB", {2}}, {"Open", {}}, {"ConfigJTAG", {0, 0}}, {"SetSpeed", {4000}}, {"SetSpeed", {0xFFFF}}}},
        {"chain", chainAndMax, {{"SelectUSB", {0}}, {"Open", {}}, {"ConfigJTAG", {12, 3}}, {"SetMaxSpeed", {}}}},
        {"network",
         network,
         {{"SelectIP", {"probe.local", 0}}, {"Open", {}}, {"ConfigJTAG", {0, 0}}, {"SetSpeed", {5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.clearCalls();
        ASSERT_TRUE(connection.connect(c.settings));
        EXPECT_EQ(callsUpToSpeed(), c.calls);
        EXPECT_EQ(connection.state().coreId, 0x3F0F0F0Fu);
        // The stored speed is whatever the probe reports, not the requested value.
        EXPECT_EQ(connection.state().speed, probe.speed);
        // Connecting again while connected does nothing.
        probe.clearCalls();
        EXPECT_TRUE(connection.connect(c.settings));
        EXPECT_TRUE(probe.calls().empty());
        // Disconnecting at the end of each case makes the next case connect from scratch.
        connection.disconnect();
        EXPECT_TRUE(probe.called("Close"));
        EXPECT_FALSE(probe.open);
    }
    // None of the successful connects may show a box.
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(OstrelConnectionTest, ProbeThatCannotBeOpenedShowsItsErrorAndClosesTheLibrary)
{
    // Connect must prefix this text, close the library and skip the chain setup.
    probe.script.Open.returns("Could not find the probe on USB 0");
    EXPECT_FALSE(connection.connect({}));
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(errorText(), "Could not connect to target:\nCould not find the probe on USB 0");
    EXPECT_TRUE(probe.called("Close"));
    EXPECT_FALSE(probe.called("ConfigJTAG"));
}

TEST_F(OstrelConnectionTest, LongErrorTextIsCutToTheBoxLimit)
{
    // 2000 characters plus the prefix pass the limit, so the shown text is cut to exactly 1023.
    probe.script.Open.returns(std::string(2000, 'x'));
    EXPECT_FALSE(connection.connect({}));
    EXPECT_EQ(errorText().size(), 1023u);
}

TEST_F(OstrelConnectionTest, TargetThatDoesNotAnswerAfterOpenIsReported)
{
    probe.vtarget = 0;  // no supply: the probe opens, the target is not connected
    // The open succeeds, so the unknown-reason message appears and the probe is closed again.
    EXPECT_FALSE(connection.connect({}));
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(errorText(), "Could not connect to target for unknown reason");
    EXPECT_FALSE(probe.open);
}

TEST(OstrelCoreId, ZeroOrOddAndNotAllOnesIsAccepted)
{
    // Zero and odd IDs pass. Even IDs such as 2 and 0x3F0F0F0E are rejected, and so is the
    // all-ones ID.
    const std::pair<uint32_t, bool> cases[] = {
        {0x3F0F0F0F, true}, {0, true}, {1, true}, {0x3F0F0F0E, false}, {0xFFFFFFFF, false}, {2, false},
    };
    for (const auto& [id, accepted] : cases)
        EXPECT_EQ(OSTREL_IsValidCoreId(id), accepted) << id;
}

TEST_F(OstrelConnectionTest, StatusTextsShowTheConnection)
{
    // 4000 shows as kHz, while 0xFFFF is the adaptive value and shows as adaptive clocking. No
    // view, or no connection, gives the not-connected texts.
    ConnectionState state{true, 0x3F0F0F0F, 4000};
    EXPECT_EQ(OSTREL_StatusTexts(state, true),
              (std::array<std::string, 3>{"Connected", "ARM core id: 0x3F0F0F0F", "Speed: 4000 kHz"}));
    state.speed = 0xFFFF;
    EXPECT_EQ(OSTREL_StatusTexts(state, true)[2], "Adaptive clocking");
    EXPECT_EQ(OSTREL_StatusTexts(state, false), (std::array<std::string, 3>{"Not connected", "", ""}));
    state.connected = false;
    EXPECT_EQ(OSTREL_StatusTexts(state, true), (std::array<std::string, 3>{"Not connected", "", ""}));
}

TEST_F(OstrelConnectionTest, AdaptiveClockingIsAskedOnceTheProbeAnswers)
{
    OstrelSettings usb3;
    usb3.USBPort = 3;
    // Only the first Open fails. The first query is Unknown and not kept, and the second query
    // opens the probe and caches Unsupported.
    probe.script.Open.returnsOnCall(1, "No probe");
    EXPECT_EQ(connection.adaptiveClocking(usb3), AdaptiveClocking::Unknown);
    EXPECT_TRUE(probe.called("SelectUSB", {3}));
    probe.adaptiveClocking = false;
    EXPECT_EQ(connection.adaptiveClocking(usb3), AdaptiveClocking::Unsupported);
    EXPECT_FALSE(probe.open);  // opened for the question only
    probe.clearCalls();
    probe.adaptiveClocking = true;
    EXPECT_EQ(connection.adaptiveClocking(usb3), AdaptiveClocking::Unsupported);  // kept
    EXPECT_TRUE(probe.calls().empty());
}

TEST_F(OstrelConnectionTest, AdaptiveClockingWhileConnectedAsksTheOpenProbe)
{
    // While connected, the query reads the speed info from the open probe without selecting,
    // opening or closing it.
    ASSERT_TRUE(connection.connect({}));
    probe.clearCalls();
    EXPECT_EQ(connection.adaptiveClocking({}), AdaptiveClocking::Supported);
    EXPECT_EQ(probe.calls(), (std::vector<ProbeCall>{{"GetSpeedInfo", {}}}));
    EXPECT_TRUE(connection.connected());
}

TEST_F(OstrelConnectionTest, ErrorBoxesDoNotNest)
{
    // This answer runs while the first box is open, so the nested error must be dropped. Once the
    // box closes, a new error shows again, which gives two boxes.
    host.answerMessageBox([] {
        OSTREL_ErrorBox("second");  // arrives while the first box is open
        return MSGRESULT_OK;
    });
    OSTREL_ErrorBox("first");
    EXPECT_EQ(errorText(), "first");
    OSTREL_ErrorBox("third");  // the first box is closed again
    EXPECT_EQ(host.messageBoxes().size(), 2u);
}

}  // namespace
