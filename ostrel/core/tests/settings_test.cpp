// The connection settings in the settings file: defaults, the rules for odd
// values, the capability the defaults depend on, and a round trip.
#include "ostrel/Settings.h"
#include "platform/testing/TempFolder.h"
#include "settings/Ini.h"
#include "settings/Report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the texts the settings library reports. It is set in SetUp and cleared there, so each
// test counts only its own reports.
std::vector<std::string> gReported;

class OstrelSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gReported.clear();
        SETTINGS_SetErrorReporter([](const char* text) { gReported.emplace_back(text); });
        // The file lies in the test's own temporary folder and need not exist.
        INI_UseFile(folder.file("Ostrel.ini").c_str());
    }
    void TearDown() override
    {
        // Detaches the file and the reporter, so nothing after the test uses this test's file or
        // collector.
        INI_UseFile(nullptr);
        SETTINGS_SetErrorReporter(nullptr);
    }
    void writeFile(const std::string& text)
    {
        folder.write("Ostrel.ini", text);
        INI_UseFile(folder.file("Ostrel.ini").c_str());  // read anew
    }
    static OstrelSettings load(AdaptiveClocking capability = AdaptiveClocking::Supported)
    {
        // Loads with a fixed capability answer instead of asking a probe.
        return OSTRELSETTINGS_Load([capability](const OstrelSettings&) { return capability; });
    }

    TempFolder folder;
};

TEST_F(OstrelSettingsTest, MissingFileGivesTheDefaultsWithMaximumSpeedAsTheCapabilitySays)
{
    // Unknown counts as capable, so only Unsupported turns the maximum speed off.
    for (const auto& [capability, maxSpeed] :
         {std::pair{AdaptiveClocking::Supported, 1}, std::pair{AdaptiveClocking::Unknown, 1},
          std::pair{AdaptiveClocking::Unsupported, 0}}) {
        OstrelSettings expected;
        expected.UseMaxSpeed = maxSpeed;
        EXPECT_EQ(load(capability), expected) << static_cast<int>(capability);
    }
    EXPECT_EQ(folder.entryCount(), 0u);  // reading writes nothing
    EXPECT_TRUE(gReported.empty());
}

TEST_F(OstrelSettingsTest, OddValuesReadAsTheRulesSay)
{
    // Speed -3 is negative and falls back to 5, and MultipleTargets 7 counts as set. USBPort 9 is
    // not below 4, so it gives 0. UseMaxSpeed 0 from the file overrides the capability default.
    writeFile("[JTAG]\r\nSpeed = -3\r\nUseAdaptive = 1\r\nUseMaxSpeed = 0\r\nMultipleTargets = 7\r\n"
              "[GENERAL]\r\nUSBPort = 9\r\n");
    OstrelSettings settings = load(AdaptiveClocking::Supported);
    EXPECT_EQ(settings.Speed, 5);
    EXPECT_EQ(settings.UseAdaptive, 1);
    EXPECT_EQ(settings.UseMaxSpeed, 0);
    EXPECT_EQ(settings.MultipleTargets, 1);
    EXPECT_EQ(settings.USBPort, 0);
    // A probe known to lack adaptive clocking never gets it.
    EXPECT_EQ(load(AdaptiveClocking::Unsupported).UseAdaptive, 0);
    // With an unknown capability, adaptive clocking stays as the file sets it.
    EXPECT_EQ(load(AdaptiveClocking::Unknown).UseAdaptive, 1);
    EXPECT_TRUE(gReported.empty());
}

TEST_F(OstrelSettingsTest, FileWithoutInterfaceKeysUsesUsbZeroAndKeepsTheChainPosition)
{
    writeFile("[JTAG]\r\nMultipleTargets = 1\r\nTAP_Number = 2\r\nIRLen = 9\r\n");
    OstrelSettings asked;
    // The capability query sees the interface keys only, because the chain keys are read after it.
    const OstrelSettings settings = OSTRELSETTINGS_Load([&](const OstrelSettings& interfaceSettings) {
        asked = interfaceSettings;
        return AdaptiveClocking::Supported;
    });
    EXPECT_EQ(asked.ConnectIP, 0);
    EXPECT_EQ(asked.USBPort, 0);
    EXPECT_EQ(settings.ConnectIP, 0);
    EXPECT_EQ(settings.USBPort, 0);
    EXPECT_EQ(settings.TAP_Number, 2);
    EXPECT_EQ(settings.IRLen, 9);
}

TEST_F(OstrelSettingsTest, CapabilityIsAskedOfTheConfiguredProbe)
{
    // The host name is kept whole, port included. The USB port is read even though TCP/IP is
    // chosen.
    writeFile("[GENERAL]\r\nConnectIP = 1\r\nHostName=\"probe.local:19020\"\r\nUSBPort = 3\r\n");
    OstrelSettings asked;
    OSTRELSETTINGS_Load([&](const OstrelSettings& interfaceSettings) {
        asked = interfaceSettings;
        return AdaptiveClocking::Unknown;
    });
    EXPECT_EQ(asked.ConnectIP, 1);
    EXPECT_EQ(asked.HostName, "probe.local:19020");
    EXPECT_EQ(asked.USBPort, 3);
}

TEST_F(OstrelSettingsTest, UnreadableValuesAreReportedAndTakeTheirDefaults)
{
    // Three values are reported: a speed that is not a number, a negative IRLen, and a host name
    // too long for its buffer. Each one keeps its default.
    writeFile("[JTAG]\r\nSpeed = fast\r\nIRLen = -4\r\n[GENERAL]\r\nHostName=\"" + std::string(128, 'h') + "\"\r\n");
    const OstrelSettings settings = load();
    EXPECT_EQ(settings.Speed, 5);
    EXPECT_EQ(settings.IRLen, 0);
    EXPECT_EQ(settings.HostName, "");
    EXPECT_EQ(gReported.size(), 3u);
}

TEST_F(OstrelSettingsTest, SavedSettingsReadBackAndEveryKeyIsWritten)
{
    OstrelSettings saved;
    saved.Speed = 4000;
    saved.UseMaxSpeed = 0;
    saved.UseAdaptive = 1;
    saved.MultipleTargets = 1;
    saved.TAP_Number = 3;
    saved.IRLen = 12;
    saved.ConnectIP = 1;
    saved.USBPort = 2;
    saved.HostName = "10.0.0.7";
    OSTRELSETTINGS_Save(saved);
    const std::string text = folder.read("Ostrel.ini");
    // Every key of the table and the host name must appear in the file as written.
    for (const char* key : {"Speed = 4000", "UseMaxSpeed = 0", "UseAdaptive = 1", "MultipleTargets = 1",
                            "TAP_Number = 3", "IRLen = 12", "ConnectIP = 1", "USBPort = 2", "HostName=\"10.0.0.7\""})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    // The file is opened anew, so the load reads what was saved. UseMaxSpeed 0 from the file
    // overrides the capable default.
    INI_UseFile(folder.file("Ostrel.ini").c_str());
    EXPECT_EQ(load(), saved);
}

}  // namespace
