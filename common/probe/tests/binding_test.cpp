#include "probe/VentrixArmBinding.h"

#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BindingTest : public testing::Test {
protected:
    ~BindingTest() override { PROBE_SetLibraryPath(nullptr); }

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

    EXPECT_EQ(arm.GetSN(), 0);
    EXPECT_EQ(arm.GetSN(), 0);
    EXPECT_STREQ(arm.GetRegisterName(3), "");
    arm.Close();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"DLL function VENTRIXARM_GetSN(...) not found !",
                                                 "DLL function VENTRIXARM_GetRegisterName(...) not found !",
                                                 "DLL function VENTRIXARM_Close(...) not found !"}));
}

TEST_F(BindingTest, MissingLibraryShowsOneBoxAndEveryCallReturnsZero)
{
    host.allowUnscripted(true);
    const std::string path = "/nonexistent/folder/libVentrixARM.so";
    PROBE_SetLibraryPath(path.c_str());
    const VentrixArm& arm = PROBE_Api();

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
    EXPECT_EQ(PROBE_Api().GetDLLVersion(), 40812);
}

}  // namespace
