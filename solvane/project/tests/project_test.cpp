/*
 * Exercises reading, storing and global settings of project files that each test writes into the
 * fixture's directory. A test writes text in the CRLF, indented `key = value` format with
 * bracketed sections and opens it with PROJECT_Open. It then checks the section getters, the flash
 * bank values derived from them and, after a save, the text written back. The fixture loads the
 * shipped lists before every test so that device, MCU and sample names resolve, and it closes any
 * project still open afterwards.
 */
#include "TestEnv.h"
#include "frame/RecentFiles.h"
#include "platform/Text.h"
#include "project/FlashBank.h"
#include "project/GlobalSettings.h"
#include "project/InitSequence.h"
#include "project/Project.h"
#include "settings/PrjDoc.h"

namespace {

class ProjectFileTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Loaded before any project is opened, so that DeviceName, ChipName and the sample
        // projects below find their entries by name.
        LoadShippedLists();
    }
    void TearDown() override
    {
        // Guarded because several tests close the project themselves or never open one.
        if (PROJECT_IsOpen()) {
            PROJECT_Close();
        }
        ProjectTest::TearDown();
    }

    // Opens a project file made of the given lines.
    void OpenText(const std::string& text) { ASSERT_EQ(PROJECT_Open(WriteFile("test.solvane", text).c_str()), 0); }
};

// Out-of-range values are clamped rather than rejected: Speed1 20000 becomes 12000, NumDevices 9
// becomes 8, Speed0 -4 becomes 1, RAMSize 0x5000 rounds down to 0x4000 and OrgNumChips 7 becomes
// 4. Absent keys take defaults such as EndBank 2047 and Threshold 3000. An unknown DeviceName
// falls back to index 0 with AutoDetect on.
TEST_F(ProjectFileTest, ReadingClampsAndTakesDefaults)
{
    OpenText("[JTAG]\r\n  Speed1 = 20000\r\n  NumDevices = 9\r\n  Speed0 = -4\r\n  UseMaxSpeed1 = 1\r\n"
             "  UseAdaptive1 = 1\r\n[CPU]\r\n  RAMSize = 0x5000\r\n  HasInternalFlash = 0\r\n[FLASH]\r\n"
             "  OrgNumChips = 7\r\n  DeviceName = \"no such chip\"\r\n");
    const ProjectConnection c = PROJECT_GetConnection();
    EXPECT_EQ(c.Speed1, 12000u);
    EXPECT_EQ(c.NumDevices, 8u);
    EXPECT_EQ(c.Speed0, 1u);
    EXPECT_EQ(c.UseAdaptive1, 0);  // automatic recognition wins
    const ProjectCPU cpu = PROJECT_GetCPU();
    EXPECT_EQ(cpu.RAMSize, 0x4000u);
    EXPECT_EQ(cpu.Core, 0xFFFFFFFFu);  // neither Core nor DeviceFamily: automatic
    EXPECT_EQ(cpu.UseAutoSpeed, 1);
    EXPECT_EQ(cpu.NumInitSteps, 0u);
    const ProjectFlash f = PROJECT_GetFlash();
    EXPECT_EQ(f.OrgNumChips, 4);
    EXPECT_EQ(f.DeviceIndex, 0);
    EXPECT_EQ(f.AutoDetect, 1);
    EXPECT_EQ(f.CheckId, 3);
    EXPECT_EQ(f.EndBank, 2047u);
    const ProjectProduction p = PROJECT_GetProduction();
    EXPECT_EQ(p.Threshold, 3000u);
    EXPECT_EQ(p.EraseType, 1);
    EXPECT_EQ(p.VerifyType, 2);  // no VerifyType, AutoPerformsVerify defaults to 1
    // Clamping while reading does not mark the project modified, so a later Save writes nothing
    // unless a setter has been used.
    EXPECT_FALSE(PROJECT_IsModified());
}

// Older keys and action names are mapped on read: ConnectIP 1 becomes ConnectMode 2, and
// DeviceFamily 9 fills the top byte of Core, leaving the rest 0xFF. AutoPerformsVerifyCRC 1
// selects VerifyType 1 and turns AutoPerformsVerify on. The stored SoftLock, SoftUnlock and
// Unsecure values 1, 0 and 1 come back as 0, 1 and 0.
TEST_F(ProjectFileTest, OlderKeysAndNames)
{
    OpenText("[GENERAL]\r\n  ConnectIP = 1\r\n[CPU]\r\n  DeviceFamily = 9\r\n  NumInitSteps = 3\r\n"
             "  InitStep0_Action = \"Reset BP@0\"\r\n  InitStep0_Value1 = 0x00000010\r\n"
             "  InitStep1_Action = \"Frobnicate\"\r\n  InitStep1_Value0 = 0x00000005\r\n"
             "  InitStep2_Action = \"write 32BIT\"\r\n  InitStep2_Value0 = 0xFFFFFC20\r\n"
             "[PRODUCTION]\r\n  AutoPerformsVerify = 0\r\n  AutoPerformsVerifyCRC = 1\r\n"
             "  AutoPerformsSoftLock = 1\r\n  AutoPerformsSoftUnlock = 0\r\n  AutoPerformsUnsecure = 1\r\n");
    EXPECT_EQ(PROJECT_GetGeneral().ConnectMode, 2);
    EXPECT_EQ(PROJECT_GetCPU().Core, 0x09FFFFFFu);
    const InitStep reset = PROJECT_GetInitStep(0);
    EXPECT_EQ(reset.Action, INITSEQ_FindAction("Reset"));
    // The BP@0 suffix of the old Reset name is carried into Value0 as 1, while Value1 keeps the
    // stored 0x10.
    EXPECT_EQ(reset.Value0, 1u);
    EXPECT_EQ(reset.Value1, 0x10u);
    const InitStep unknown = PROJECT_GetInitStep(1);
    // An action that matches nothing becomes Delay with its value zeroed, and the open still
    // succeeds.
    EXPECT_EQ(unknown.Action, INITSEQ_FindAction("Delay"));
    EXPECT_EQ(unknown.Value0, 0u);
    // Action names are matched without case: "write 32BIT" finds "Write 32bit".
    EXPECT_EQ(PROJECT_GetInitStep(2).Action, INITSEQ_FindAction("Write 32bit"));
    // Only NumInitSteps entries are read, so the fourth step stays default-constructed.
    EXPECT_EQ(PROJECT_GetInitStep(3), InitStep{});
    const ProjectProduction p = PROJECT_GetProduction();
    EXPECT_EQ(p.VerifyType, 1);
    EXPECT_EQ(p.AutoPerformsVerify, 1);
    EXPECT_EQ(p.AutoPerformsSoftLock, 0);
    EXPECT_EQ(p.AutoPerformsSoftUnlock, 1);
    EXPECT_EQ(p.AutoPerformsUnsecure, 0);

    // Written back under the current name.
    PROJECT_SetGeneral([] {
        auto g = PROJECT_GetGeneral();
        g.USBPort = 1;
        return g;
    }());
    ASSERT_EQ(PROJECT_Save(), 0);
    const std::string text = ReadFile((dir / "test.solvane").string());
    EXPECT_NE(text.find("  InitStep0_Action = \"Reset\"\r\n"), std::string::npos);
    // The family is written back out of Core as 0x00000009, in the 0x%08X style used for numbers.
    EXPECT_NE(text.find("  DeviceFamily = 0x00000009\r\n"), std::string::npos);
}

// A ChipName found in the MCU list, compared without case, sets McuIndex and replaces Core and
// RAMSize with the MCU's values, and a custom RAMCode forces UseRAM on. An unknown ChipName clears
// McuIndex and HasInternalFlash, and the flash device returns to automatic detection even though a
// device is named.
TEST_F(ProjectFileTest, McuRulesOnReadAndStore)
{
    const int mcu = MCULIST_FindByName("ST STM32F103RB");
    ASSERT_GT(mcu, 0);
    OpenText("[CPU]\r\n  ChipName = \"st stm32f103rb\"\r\n  HasInternalFlash = 1\r\n  Core = 0x07FFFFFF\r\n"
             "  RAMSize = 0x00010000\r\n[FLASH]\r\n  DeviceName = \"STM32F10x 128KB internal flash\"\r\n"
             "  UseCustomRAMCode = 1\r\n");
    ProjectCPU cpu = PROJECT_GetCPU();
    EXPECT_EQ(cpu.McuIndex, mcu);
    EXPECT_EQ(cpu.Core, 0x03FFFFFFu);  // taken from the MCU
    EXPECT_EQ(cpu.RAMSize, 0x4000u);   // cut to its 20 KB, then rounded down
    EXPECT_EQ(cpu.UseRAM, 1);          // custom RAMCode needs target RAM
    // The core kind follows the Core taken from the MCU; with Core 0x07FFFFFF in the second file
    // it is 0.
    EXPECT_EQ(BANK_GetCoreKind(), 1);

    // Opened over the first project without a close in between.
    OpenText("[CPU]\r\n  ChipName = \"Unknown Chip\"\r\n  HasInternalFlash = 1\r\n  Core = 0x07FFFFFF\r\n"
             "[FLASH]\r\n  DeviceName = \"Am29LV160DB\"\r\n");
    cpu = PROJECT_GetCPU();
    EXPECT_EQ(cpu.McuIndex, 0);
    EXPECT_EQ(cpu.HasInternalFlash, 0);
    EXPECT_EQ(PROJECT_GetFlash().DeviceIndex, 0);  // back to automatic detection
    EXPECT_EQ(BANK_GetCoreKind(), 0);
}

// Read with the layout that TARGET_ComputeConfigCode documents, 10021600 is core kind 1, algorithm
// 0, 2 chips, a 16-bit bus, variant 0 and little endian. 10121600 differs only in algorithm 1.
// With a custom RAMCode and no DeviceName, the algorithm is 0 instead of the detected device's.
TEST_F(ProjectFileTest, CustomRamCodeWithoutADeviceIsAlgorithmZero)
{
    const char* text = "[CPU]\r\n  Core = 0x03FFFFFF\r\n[FLASH]\r\n  OrgNumBits = 16\r\n  OrgNumChips = 2\r\n"
                       "  UseCustomRAMCode = %d\r\n";
    OpenText(TEXT_Printf(text, 1));
    EXPECT_EQ(BANK_GetConfigCode(), 10021600u);  // whatever entry 0 last described
    OpenText(TEXT_Printf(text, 0));
    EXPECT_EQ(BANK_GetConfigCode(), 10121600u);  // the auto-detected device's algorithm 1
}

// Every section is changed through its setter, and the getters' results are captured after the
// setters have applied their rules. A save, close and reopen must then give back those captured
// structures, not the values handed in.
TEST_F(ProjectFileTest, WrittenProjectReadsBackEqual)
{
    const std::string path = (dir / "roundtrip.solvane").string();
    ASSERT_EQ(PROJECT_New(path.c_str()), 0);
    EXPECT_TRUE(PROJECT_IsModified());
    // A new project starts modified and has a default first init step before it is ever saved.
    EXPECT_EQ(PROJECT_GetCPU().aInitStep[0].Comment, "Reset and halt target");

    ProjectGeneral g = PROJECT_GetGeneral();
    g.HostName = "192.0.2.7";
    g.ConnectMode = 2;
    g.USBSerialNo = 0xDEADBEEF;
    PROJECT_SetGeneral(g);
    ProjectConnection c = PROJECT_GetConnection();
    c.MultipleTargets = 2;
    c.NumDevices = 2;
    c.aDevice[0] = {"ARM7TDMI", 0x3F0F0F0F, 4};
    c.aDevice[1] = {"Boundary scan", 0x0123, 5};
    c.Speed0 = 30;
    PROJECT_SetConnection(c);
    ProjectCPU cpu = PROJECT_GetCPU();
    cpu.NumInitSteps = 2;
    cpu.aInitStep[1] = {INITSEQ_FindAction("Write 32bit"), 0xFFFFFC20, 0x601, "init PLL"};
    cpu.RAMAddr = 0x40000000;
    cpu.RAMSize = 0x8000;
    cpu.Core = 0x07FFFFFF;
    PROJECT_SetCPU(cpu);
    ProjectFlash f = PROJECT_GetFlash();
    f.DeviceIndex = FLASHLIST_FindByName("Am29LV800BB");
    f.BaseAddr = 0x10000000;
    f.aSectorSel[2] = f.aSectorSel[18] = 1;
    f.aSectorSel[100] = 1;  // beyond the device's 19 sectors: dropped on store
    f.CustomRAMCode = "/opt/ramcode.bin";
    PROJECT_SetFlash(f);
    ProjectProduction p = PROJECT_GetProduction();
    p.SNAddr = 0x1FFC;
    p.ProgramSN = 1;
    PROJECT_SetProduction(p);

    const ProjectGeneral g1 = PROJECT_GetGeneral();
    const ProjectConnection c1 = PROJECT_GetConnection();
    const ProjectCPU cpu1 = PROJECT_GetCPU();
    const ProjectFlash f1 = PROJECT_GetFlash();
    const ProjectProduction p1 = PROJECT_GetProduction();
    EXPECT_EQ(f1.aSectorSel[100], 0);
    // Choosing a device index turns automatic detection off when the flash section is stored.
    EXPECT_EQ(f1.AutoDetect, 0);

    ASSERT_EQ(PROJECT_Save(), 0);
    EXPECT_FALSE(PROJECT_IsModified());
    ASSERT_EQ(PROJECT_Close(), 0);
    // After a close the getters return empty defaults, so the reopen below cannot pass on leftover
    // state.
    EXPECT_EQ(PROJECT_GetFlash().DeviceIndex, -1);
    EXPECT_EQ(PROJECT_GetName(), "");

    ASSERT_EQ(PROJECT_Open(path.c_str()), 0);
    EXPECT_EQ(PROJECT_GetGeneral(), g1);
    EXPECT_EQ(PROJECT_GetConnection(), c1);
    EXPECT_EQ(PROJECT_GetCPU(), cpu1);
    EXPECT_EQ(PROJECT_GetFlash(), f1);
    EXPECT_EQ(PROJECT_GetProduction(), p1);
    // Opening records the path as the current project and at the top of the recent projects list.
    EXPECT_EQ(GetCurrentProject(), path);
    EXPECT_EQ(RECENT_Get(RECENT_PROJECTS, 0), path);

    const std::string text = ReadFile(path);
    // Spot checks of the text format: AppVersion comes before the first section, numbers are
    // written as 0x%08X (Threshold 3000 as 0x00000BB8), and aSectorSel is one line with its full
    // 2048-entry capacity, where index 2 is 1.
    for (const char* line :
         {"  AppVersion = 40812\r\n[GENERAL]\r\n", "  USBSerialNo = 0xDEADBEEF\r\n", "  UseAutoSpeed = 0x00000001\r\n",
          "  Device1_Name = \"Boundary scan\"\r\n", "  aSectorSel[2048] = 0, 0, 1, 0,", "  Threshold = 0x00000BB8\r\n",
          "  DeviceName = \"Am29LV800BB\"\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Sections are written in the fixed order GENERAL, JTAG, CPU, FLASH, PRODUCTION.
    EXPECT_LT(text.find("[GENERAL]"), text.find("[JTAG]"));
    EXPECT_LT(text.find("[JTAG]"), text.find("[CPU]"));
    EXPECT_LT(text.find("[CPU]"), text.find("[FLASH]"));
    EXPECT_LT(text.find("[FLASH]"), text.find("[PRODUCTION]"));
}

TEST_F(ProjectFileTest, SaveWritesOnlyChangesAndCloseDropsUnnamed)
{
    const std::string path = WriteFile("keep.solvane", "[JTAG]\r\n  Speed0 = 100\r\n");
    ASSERT_EQ(PROJECT_Open(path.c_str()), 0);
    ASSERT_EQ(PROJECT_Save(), 0);
    // The file is compared byte for byte, so even a rewrite with identical content but reordered
    // or added keys would fail here.
    EXPECT_EQ(ReadFile(path), "[JTAG]\r\n  Speed0 = 100\r\n");  // unchanged project: nothing written

    const std::string copy = (dir / "copy.solvane").string();
    ASSERT_EQ(PROJECT_SaveAs(copy.c_str()), 0);  // Save as always writes
    EXPECT_NE(ReadFile(copy).find("  Speed0 = 100\r\n"), std::string::npos);
    // SaveAs also renames the open project to the copy.
    EXPECT_EQ(PROJECT_GetName(), copy);

    ASSERT_EQ(PROJECT_New(nullptr), 0);
    EXPECT_EQ(PROJECT_GetName(), "new project");
    EXPECT_TRUE(PROJECT_IsModified());
    // Clears the recorded boxes so that only those from Close and Require are counted.
    host.clearRecord();
    ASSERT_EQ(PROJECT_Close(), 0);
    EXPECT_TRUE(host.messageBoxes().empty());  // dropped without a question
    // With nothing open, Require shows exactly one box and returns false.
    EXPECT_FALSE(PROJECT_Require());
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "No project file opened.");
}

// SetDataFile stores the name and start address and moves the name to the front of the recent data
// files. A spelling that differs only in case keeps the first spelling in that list. A
// 300-character name is refused with one box and leaves the previous name in place.
TEST_F(ProjectFileTest, DataFileNameAndStartAddress)
{
    ASSERT_EQ(PROJECT_New(nullptr), 0);
    PROJECT_SetDataFile("/data/App.hex", 0);
    EXPECT_EQ(PROJECT_GetGeneral().CurrentFile, "/data/App.hex");
    EXPECT_EQ(RECENT_Get(RECENT_DATA_FILES, 0), "/data/App.hex");
    PROJECT_SetDataFile("/DATA/app.HEX", 0x100);
    EXPECT_EQ(RECENT_Get(RECENT_DATA_FILES, 0), "/data/App.hex");  // same file, compared without case
    EXPECT_EQ(PROJECT_GetGeneral().DataFileSAddr, 0x100u);

    host.clearRecord();
    PROJECT_SetDataFile(std::string(300, 'x').c_str(), 0x100);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Too large file name.");
    EXPECT_EQ(PROJECT_GetGeneral().CurrentFile, "/data/App.hex");
}

// Broken section headers, unterminated strings, bad numbers, too few array values and binary junk
// do not fail the open; the affected keys keep their defaults, such as Speed1 4000.
TEST_F(ProjectFileTest, MalformedFilesFallBackToDefaults)
{
    OpenText("[CPU\r\n  NumInitSteps = \"x\r\n[FLASH]\r\n  aSectorSel[3] = 1, 1\r\n  BaseAddr = 0xZZ\r\n"
             "\x01\x02\xff garbage = = =\r\n[JTAG]\r\n  Device0_Name = \"unterminated\r\n");
    EXPECT_EQ(PROJECT_GetCPU().NumInitSteps, 0u);
    EXPECT_EQ(PROJECT_GetFlash().aSectorSel[0], 0);
    EXPECT_EQ(PROJECT_GetConnection().Speed1, 4000u);
}

// Each copy of a shipped sample must open without logging an error, fill a non-empty bank and name
// a listed device.
TEST_F(ProjectFileTest, SampleProjectsOpen)
{
    for (const char* name : {"ARM7_AMD_Am29LV200BB", "ARM9_2xIntel_28F128J3", "MCU_Luminary_LM3S6965"}) {
        const std::string path = SampleCopy(name);
        ASSERT_EQ(PROJECT_Open(path.c_str()), 0) << name;
        EXPECT_GT(BANK_Get().count(), 0) << name;
        EXPECT_GT(PROJECT_GetFlash().DeviceIndex, 0) << name;
        EXPECT_FALSE(LOG_HasError());
    }
    // Checked after the loop, so this applies to the last sample, the MCU project.
    EXPECT_EQ(PROJECT_GetCPU().HasInternalFlash, 1);
    EXPECT_EQ(BANK_GetExpectedId(), 0);  // internal flash has no ID to check
}

// With nothing written, the getters return their defaults. SetLogLevel clamps into 1 to 9, so 42
// becomes 9 and -3 becomes 1.
TEST_F(ProjectFileTest, GlobalSettingsDefaults)
{
    EXPECT_EQ(GetLogLevel(), 3);
    EXPECT_EQ(GetTimeoutErase(), 7500);
    EXPECT_EQ(GetAutoUnlock(), 1);
    EXPECT_EQ(GetProjectFilesPath(), dir.string() + "/");
    // GetProjectFilesPath uses this folder under dir once it exists, and dir itself before that.
    std::filesystem::create_directories(dir / "Samples/Solvane/ProjectFiles");
    EXPECT_EQ(GetProjectFilesPath(), dir.string() + "/Samples/Solvane/ProjectFiles/");
    SetLogLevel(42);
    EXPECT_EQ(GetLogLevel(), 9);
    SetLogLevel(-3);
    EXPECT_EQ(GetLogLevel(), 1);
    SetAutoMode(2);
    EXPECT_EQ(GetAutoMode(), 2);
}

}  // namespace
