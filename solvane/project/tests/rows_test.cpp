/*
 * Checks the label and value rows of the project window, which PROJECT_GetRows builds from the
 * open project and the connection facts passed in. With no project there are no rows and the title
 * is plain. The Value helper lets a test assert that a row is left out.
 */
#include "TestEnv.h"
#include "project/Project.h"
#include "project/ProjectRows.h"

#include <algorithm>

namespace {

class ProjectRowsTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        LoadShippedLists();
    }
    void TearDown() override
    {
        if (PROJECT_IsOpen())
            PROJECT_Close();
        ProjectTest::TearDown();
    }

    // Returns the first row with the label, or "<missing>" when none has it.
    static std::string Value(const std::vector<ProjectRow>& rows, std::string_view name)
    {
        for (const ProjectRow& row : rows) {
            if (row.name == name)
                return row.value;
        }
        return "<missing>";
    }
};

// A new project shows USB device 0, automatic JTAG speed, CPU and flash detection, and no
// Algorithm row until connection facts are passed.
TEST_F(ProjectRowsTest, NewProjectWithAutoDetection)
{
    EXPECT_TRUE(PROJECT_GetRows({}).empty());
    EXPECT_EQ(PROJECT_GetWindowTitle(), "Project");
    const std::string path = (dir / "Board.solvane").string();
    ASSERT_EQ(PROJECT_New(path.c_str()), 0);
    EXPECT_EQ(PROJECT_GetWindowTitle(), "Project - Board");

    const auto rows = PROJECT_GetRows({});
    EXPECT_EQ(rows.front(), (ProjectRow{"Connection", "USB [Device 0]"}));
    EXPECT_EQ(Value(rows, "Init JTAG speed"), "5 kHz");
    EXPECT_EQ(Value(rows, "JTAG speed"), "Auto recognition");
    EXPECT_EQ(Value(rows, "TAP number"), "<not used>");
    EXPECT_EQ(Value(rows, "CPU"), "Auto");
    EXPECT_EQ(Value(rows, "RAM size"), "4 KB");
    EXPECT_EQ(Value(rows, "Flash memory"), "Auto detection");
    EXPECT_EQ(Value(rows, "Algorithm"), "<missing>");
    EXPECT_EQ(Value(rows, "Organization"), "16 bits x 1 chip");
    EXPECT_EQ(std::ranges::count(rows, ProjectRow{}), 3);  // empty rows between the four groups

    // Flash size and Algorithm rows appear only when the caller reports a connection; algorithm 16
    // is shown by name, and 0x200000 bytes as 2048 KB.
    const auto connected = PROJECT_GetRows({.connected = true, .flashSize = 0x200000, .algorithm = 16});
    EXPECT_EQ(Value(connected, "Flash size"), "2048 KB");
    EXPECT_EQ(Value(connected, "Algorithm"), "AMD (Extended)");
}

// Switching to TCP/IP and an internal-flash MCU shows the host name and replaces the CPU row with
// MCU and Clock speed rows.
TEST_F(ProjectRowsTest, DeviceAndMcuRows)
{
    const std::string sample = SampleCopy("ARM9_2xIntel_28F128J3");
    ASSERT_EQ(PROJECT_Open(sample.c_str()), 0);
    auto rows = PROJECT_GetRows({});
    EXPECT_EQ(Value(rows, "CPU"), "ARM9");
    EXPECT_EQ(Value(rows, "Flash memory"), "28F128J3");
    EXPECT_EQ(Value(rows, "Manufacturer"), "Intel");
    EXPECT_EQ(Value(rows, "Size"), "32768 KB");
    EXPECT_EQ(Value(rows, "Flash Id"), "0x890018");
    EXPECT_EQ(Value(rows, "Check flash Id"), "Yes");
    EXPECT_EQ(Value(rows, "Base address"), "0x10000000");
    EXPECT_EQ(Value(rows, "Organization"), "16 bits x 2 chips");

    ProjectGeneral g = PROJECT_GetGeneral();
    g.ConnectMode = 2;
    g.HostName = "localhost";
    PROJECT_SetGeneral(g);
    ProjectCPU cpu = PROJECT_GetCPU();
    cpu.HasInternalFlash = 1;
    cpu.McuIndex = MCULIST_FindByName("Atmel AT91SAM7S256");
    cpu.ClockSpeed = 18432000;
    PROJECT_SetCPU(cpu);
    rows = PROJECT_GetRows({});
    EXPECT_EQ(Value(rows, "Connection"), "TCP/IP [localhost]");
    EXPECT_EQ(Value(rows, "MCU"), "Atmel AT91SAM7S256");
    EXPECT_EQ(Value(rows, "Clock speed"), "18432000 Hz");
    EXPECT_EQ(Value(rows, "CPU"), "<missing>");
}

}  // namespace
