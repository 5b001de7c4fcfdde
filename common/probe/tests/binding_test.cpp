/*
 * Tests the binding that loads the probe library from a set path and exposes its functions through
 * a table. A fake library provides only a few functions; calls to the others, or to any function
 * when the file is missing, must return zero and raise one topmost error box, seen through
 * ScriptedHost. Also checks how a version number becomes a version line.
 */
#include "probe/VentrixArmBinding.h"

#include "probe/ProbeVersion.h"

#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BindingTest : public testing::Test {
protected:
    // Setting the path to null after each test keeps one test's library path from being the one
    // the next test binds.
    ~BindingTest() override { PROBE_SetLibraryPath(nullptr); }

    // Checks the caption and topmost flag of every box shown so far and returns their texts in the
    // order shown.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& box : host.messageBoxes()) {
            EXPECT_EQ(box.caption, "Ventrix ARM Error");
            EXPECT_TRUE(box.topmost);
            texts.push_back(box.text);
        }
        return texts;
    }

    ScriptedHost host;
};

TEST_F(BindingTest, CallsReachTheLibraryAndMissingFunctionsReturnZeroAfterOneBox)
{
    host.allowUnscripted(true);
    PROBE_SetLibraryPath(FAKE_LIBRARY);
    const VentrixArm& arm = PROBE_Api();

    EXPECT_TRUE(PROBE_IsLoaded());
    EXPECT_EQ(arm.GetDLLVersion(), 40812);
    EXPECT_STREQ(arm.GetCompileDateTime(), "Dec 13 2026 18:00:00");
    EXPECT_EQ(arm.IsHalted(), 1);
    EXPECT_TRUE(boxes().empty());

    // GetSN is called twice but reported once, so each missing function gives a single box; a
    // missing string function returns an empty string.
    EXPECT_EQ(arm.GetSN(), 0);
    EXPECT_EQ(arm.GetSN(), 0);
    EXPECT_STREQ(arm.GetRegisterName(3), "");
    arm.Close();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"DLL function VENTRIXARM_GetSN(...) not found !",
                                                 "DLL function VENTRIXARM_GetRegisterName(...) not found !",
                                                 "DLL function VENTRIXARM_Close(...) not found !"}));
}

TEST(ProbeVersion, VersionLineWithRevisionSuffix)
{
    // 40812 reads as 4.08 with revision 12, shown as the twelfth letter l; revision 26 is z, and
    // 30 goes past z as z04.
    EXPECT_EQ(PROBE_VersionLine(40812, "Sep 17 2009 09:40:00"),
              "VentrixARM.dll V4.08l (DLL compiled Sep 17 2009 09:40:00)");
    EXPECT_EQ(PROBE_VersionLine(40800, "x"), "VentrixARM.dll V4.08 (DLL compiled x)");
    EXPECT_EQ(PROBE_VersionLine(41026, "x"), "VentrixARM.dll V4.10z (DLL compiled x)");
    EXPECT_EQ(PROBE_VersionLine(41030, "x"), "VentrixARM.dll V4.10z04 (DLL compiled x)");
}

TEST_F(BindingTest, VersionLineOfTheBoundLibrary)
{
    PROBE_SetLibraryPath(FAKE_LIBRARY);
    EXPECT_EQ(PROBE_LoadVersionLine(), "VentrixARM.dll V4.08l (DLL compiled Dec 13 2026 18:00:00)");
}

// Asking for the version line of a missing library shows nothing; the first
// call through the table still reports the missing file.
TEST_F(BindingTest, VersionLineOfAMissingLibraryIsNothingWithoutABox)
{
    host.allowUnscripted(true);
    PROBE_SetLibraryPath("/nonexistent/folder/libVentrixARM.so");
    EXPECT_EQ(PROBE_LoadVersionLine(), std::nullopt);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(PROBE_Api().GetDLLVersion(), 0);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Target DLL /nonexistent/folder/libVentrixARM.so not found !"}));
}

TEST_F(BindingTest, MissingLibraryShowsOneBoxAndEveryCallReturnsZero)
{
    host.allowUnscripted(true);
    const std::string path = "/nonexistent/folder/libVentrixARM.so";
    PROBE_SetLibraryPath(path.c_str());
    const VentrixArm& arm = PROBE_Api();

    // Every call returns zero, yet the missing file gives only one box for all of them.
    EXPECT_EQ(arm.GetDLLVersion(), 0);
    EXPECT_EQ(arm.ReadReg(9), 0u);
    // An open that cannot happen must not look like success (NULL).
    ASSERT_NE(arm.OpenEx(nullptr, nullptr), nullptr);
    EXPECT_FALSE(PROBE_IsLoaded());
    EXPECT_EQ(boxes(), std::vector<std::string>{"Target DLL " + path + " not found !"});
}

TEST_F(BindingTest, ChangingThePathLoadsAnew)
{
    host.allowUnscripted(true);
    PROBE_SetLibraryPath("/nonexistent/libVentrixARM.so");
    EXPECT_EQ(PROBE_Api().GetDLLVersion(), 0);
    PROBE_SetLibraryPath(FAKE_LIBRARY);
    // The new path is loaded even though the load from the first path failed.
    EXPECT_EQ(PROBE_Api().GetDLLVersion(), 40812);
}

}  // namespace
