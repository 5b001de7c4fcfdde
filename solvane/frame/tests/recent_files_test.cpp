/*
 * Tests the recent-files lists: how many paths are kept, newest first, with a re-added path moved
 * to the front. It also covers saving to and reloading from the per-user store, and the menu items
 * built from the list.
 */
#include "frame/RecentFiles.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The lists live in a private per-user store.
class RecentFiles : public testing::Test {
protected:
    // Points the store at the temporary folder, so the test never touches the user's real
    // configuration.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1); }

    TempFolder folder;
};

TEST_F(RecentFiles, KeepSixPathsMostRecentFirst)
{
    const char* root = "Software\\Tavrin\\Solvane ARM\\";
    // Six entries with menu ids from 700. An empty list gives one disabled Empty item.
    RECENT_Load(RECENT_DATA_FILES, root, 6, 700);
    EXPECT_EQ(RECENT_MenuItems(RECENT_DATA_FILES), (std::vector<RecentMenuItem>{{700, "Empty", false}}));
    for (int i = 1; i <= 7; ++i) {
        RECENT_Add(RECENT_DATA_FILES, "/data/file" + std::to_string(i) + ".hex");
    }
    EXPECT_EQ(RECENT_Count(RECENT_DATA_FILES), 6);
    EXPECT_EQ(RECENT_Get(RECENT_DATA_FILES, 0), "/data/file7.hex");
    EXPECT_EQ(RECENT_Get(RECENT_DATA_FILES, 5), "/data/file2.hex");

    // The same path in other case counts as a duplicate: it moves to the front with its new
    // spelling and the count stays 6.
    RECENT_Add(RECENT_DATA_FILES, "/DATA/FILE4.HEX");
    EXPECT_EQ(RECENT_Count(RECENT_DATA_FILES), 6);
    EXPECT_EQ(RECENT_Get(RECENT_DATA_FILES, 0), "/DATA/FILE4.HEX");
    EXPECT_EQ(RECENT_Get(RECENT_DATA_FILES, 1), "/data/file7.hex");

    // The list comes back from the store, and its menu shows it.
    RECENT_Load(RECENT_DATA_FILES, root, 6, 700);
    EXPECT_EQ(RECENT_Count(RECENT_DATA_FILES), 6);
    const auto items = RECENT_MenuItems(RECENT_DATA_FILES);
    ASSERT_EQ(items.size(), 6u);
    // Menu items number the entries with an accelerator prefix, &1 for the newest, and take ids
    // 700 to 705.
    EXPECT_EQ(items[0], (RecentMenuItem{700, "&1 /DATA/FILE4.HEX", true}));
    EXPECT_EQ(items[5].id, 705);
}

}  // namespace
