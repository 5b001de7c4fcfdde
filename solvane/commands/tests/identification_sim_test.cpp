// What connect and Target -> Show CFI info find on the ARM9 board with two
// 28F128J3 on a 32-bit bus: the auto-detected device of a project without a
// device, the CFI info box, and the flash ID check of a project with one.
#include "SimulatedCommands.h"

#include "frame/AppInfo.h"
#include "frame/Log.h"
#include "project/DeviceLists.h"
#include "project/FlashBank.h"
#include "target/Target.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace {

using ventrix::testing::PrivateSimulator;

class FlashIdentification : public SimulatedCommands {
protected:
    FlashIdentification() : SimulatedCommands("ARM926.json", 50000003) {}

    // The board's sample project with another flash section; returns its path.
    std::string project(const std::string& deviceName, int autoDetect)
    {
        std::ifstream in(PrivateSimulator::programDir() / "Samples/Solvane/ProjectFiles/ARM9_2xIntel_28F128J3.solvane");
        std::stringstream text;
        text << in.rdbuf();
        std::string edited = std::regex_replace(text.str(), std::regex("DeviceName = \"[^\"]*\""),
                                                "DeviceName = \"" + deviceName + "\"");
        edited =
            std::regex_replace(edited, std::regex("AutoDetect = [0-9]+"), "AutoDetect = " + std::to_string(autoDetect));
        const std::string path = file("board.solvane");
        std::ofstream(path) << edited;
        return path;
    }
};

TEST_F(FlashIdentification, ConnectWithoutADeviceBuildsItFromCfi)
{
    runCommandLine({"-openprj" + project("", 1), "-connect"});
    ASSERT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError() << LOG_GetText();
    EXPECT_TRUE(logHas("Matching flash chip found: \"Intel 28F128J3\"")) << LOG_GetText();

    // 128 blocks of 128 KB in each chip, side by side from 0x10000000.
    const FlashBank bank = BANK_Get();
    ASSERT_EQ(bank.count(), 128);
    EXPECT_EQ(bank.sectorAddr(1), 0x10040000u);
    EXPECT_EQ(bank.sectorSize(127), 0x40000u);
    EXPECT_EQ(FLASHLIST_Get(0)->algorithm, 10);
    EXPECT_EQ(TARGET_GetConfigCode(), 1021600u);
}

TEST_F(FlashIdentification, ShowCfiInfoShowsTheQueryTable)
{
    runCommandLine({"-openprj" + project("", 1)});
    ASSERT_TRUE(commands.isEnabled(ID_CFI_INFO));
    commands.dispatch(ID_CFI_INFO);
    ASSERT_TRUE(TARGET_IsConnected()) << LOG_GetText();
    ASSERT_FALSE(host.messageBoxes().empty());
    const ScriptedHost::Request box = host.messageBoxes().back();
    EXPECT_EQ(box.caption, APP_SHORT_NAME);
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(box.text, "Found CFI compliant flash device !\r\n\r\n"
                        "Size: 16384 KB\r\n\r\n"
                        "1 Block region:\r\n"
                        "  128 Sectors with 128 KB\r\n");
    EXPECT_TRUE(logHas("CFI info read successfully"));
}

TEST_F(FlashIdentification, ConnectChecksTheIdsOfTheProjectsDevice)
{
    runCommandLine({"-openprj" + project("28F128J3", 0), "-connect"});
    ASSERT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError() << LOG_GetText();
    EXPECT_TRUE(logHas("Flash ID (Chip 0) = 0x890018 (Verified)"));
    EXPECT_TRUE(logHas("Flash ID (Chip 1) = 0x890018 (Verified)"));
    commands.dispatch(ID_DISCONNECT);

    runCommandLine({"-openprj" + project("28F320J3", 0), "-connect"});
    EXPECT_EQ(CMDLINE_ExitCode(), 1);
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_TRUE(logHas("ERROR: Flash Id error. Expected 0x890016, found: 0x890018")) << LOG_GetText();
}

}  // namespace
