/*
 * Checks how PROBE_VersionLine turns a version number and a build date into one line; the last two
 * digits become a letter (12 → l, 26 → z, 30 → z04).
 */
#include "ProbeInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(ProbeInfo, VersionLineWithRevisionSuffix)
{
    EXPECT_EQ(PROBE_VersionLine(40812, "Sep 17 2009 09:40:00"), "VentrixARM.dll V4.08l (DLL compiled Sep 17 2009 09:40:00)");
    EXPECT_EQ(PROBE_VersionLine(40800, "x"), "VentrixARM.dll V4.08 (DLL compiled x)");
    EXPECT_EQ(PROBE_VersionLine(41026, "x"), "VentrixARM.dll V4.10z (DLL compiled x)");
    EXPECT_EQ(PROBE_VersionLine(41030, "x"), "VentrixARM.dll V4.10z04 (DLL compiled x)");
}

}  // namespace
