/*
 * Unit tests of the menu enable rules and help texts, run without any target or simulator. Each
 * test fills an EnableState by hand with flags for project, views, modification, connection, busy
 * state and flash device capabilities, then asks MENU_IsEnabled about menu identifiers, so each
 * result depends only on the state passed in. MENU_Help is checked for its text lookup, which the
 * tests expect to give "Ready" for identifiers without a help text. MENU_Entries is walked to
 * check that every Item entry carries a nonzero identifier.
 */
#include "commands/Menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Baseline of an open project with a data window whose data and project are both modified, so save
// items start out enabled and only the flag under test decides greying.
EnableState projectWithData()
{
    EnableState state;
    state.project = true;
    state.dataWindow = true;
    state.dataModified = true;
    state.anyView = true;
    state.projectModified = true;
    return state;
}

TEST(EnableRules, GuiModeGreysEditingAndProgrammingOnly)
{
    EnableState state = projectWithData();
    // guiMode is set on top of the baseline, so any item in the greyed list that turns off is
    // greyed by guiMode alone.
    state.guiMode = true;
    const std::vector<int> greyed = {
        ID_FILE_OPEN,  ID_FILE_MERGE, ID_FILE_SAVE,      ID_FILE_SAVE_AS,  ID_RELOCATE,  ID_DELETE_RANGE,
        ID_ELIMINATE,  ID_LOCK,       ID_LOCK_SOFT,      ID_UNLOCK_SOFT,   ID_FILL_ZERO, ID_ERASE_SECTORS,
        ID_ERASE_CHIP, ID_PROGRAM,    ID_PROGRAM_VERIFY, ID_TEST_GENERATE, ID_CFI_INFO};
    const std::vector<int> enabled = {ID_AUTO,
                                      ID_VERIFY,
                                      ID_VERIFY_CRC,
                                      ID_VERIFY_CRC_AFFECTED,
                                      ID_VERIFY_CRC_SELECTED,
                                      ID_VERIFY_CRC_CHIP,
                                      ID_CHECK_BLANK,
                                      ID_READ_BACK,
                                      ID_READ_SECTORS,
                                      ID_READ_CHIP,
                                      ID_READ_RANGE,
                                      ID_START_APP,
                                      ID_PROJECT_SAVE,
                                      ID_CONNECT};
    for (int id : greyed)
        EXPECT_FALSE(MENU_IsEnabled(id, state)) << id;
    for (int id : enabled)
        EXPECT_TRUE(MENU_IsEnabled(id, state)) << id;
    // Clearing guiMode again must re-enable every greyed item, which shows none of them was off
    // for another reason in the baseline.
    state.guiMode = false;
    for (int id : greyed)
        EXPECT_TRUE(MENU_IsEnabled(id, state)) << id;
}

TEST(EnableRules, ProjectViewsConnectionAndBusy)
{
    // A default-constructed state has no project, so only items that need no project stay enabled.
    EnableState none;
    for (int id : {ID_PROJECT_NEW, ID_PROJECT_OPEN, ID_EXIT, ID_ABOUT, ID_VIEW_LOG, ID_CASCADE, ID_FILE_OPEN})
        EXPECT_TRUE(MENU_IsEnabled(id, none)) << id;
    for (int id : {ID_PROJECT_SAVE, ID_PROJECT_CLOSE, ID_CONNECT, ID_DISCONNECT, ID_PROGRAM, ID_FILE_SAVE_AS,
                   ID_RECENT_FILES, ID_RECENT_FILE_FIRST})
        EXPECT_FALSE(MENU_IsEnabled(id, none)) << id;

    EnableState state = projectWithData();
    // With both modified flags cleared, both save items grey while connect stays enabled because a
    // project is open.
    state.dataModified = false;
    state.projectModified = false;
    EXPECT_FALSE(MENU_IsEnabled(ID_FILE_SAVE, state));
    EXPECT_FALSE(MENU_IsEnabled(ID_PROJECT_SAVE, state));
    EXPECT_TRUE(MENU_IsEnabled(ID_CONNECT, state));
    state.connected = true;
    EXPECT_FALSE(MENU_IsEnabled(ID_CONNECT, state));
    EXPECT_TRUE(MENU_IsEnabled(ID_DISCONNECT, state));

    // A view of read-back data is no data window: program yes, save no.
    state.dataWindow = false;
    EXPECT_TRUE(MENU_IsEnabled(ID_PROGRAM, state));
    EXPECT_FALSE(MENU_IsEnabled(ID_FILE_SAVE_AS, state));
    EXPECT_FALSE(MENU_IsEnabled(ID_EMU_SAVE_DATA, state));

    // One recent file enables the submenu and exactly one entry: ID_RECENT_FILE_FIRST + 1 is the
    // second entry and stays greyed.
    state.recentFiles = 1;
    EXPECT_TRUE(MENU_IsEnabled(ID_RECENT_FILES, state));
    EXPECT_TRUE(MENU_IsEnabled(ID_RECENT_FILE_FIRST, state));
    EXPECT_FALSE(MENU_IsEnabled(ID_RECENT_FILE_FIRST + 1, state));

    // While an operation runs every item is greyed.
    state.busy = true;
    for (int id : {ID_PROJECT_NEW, ID_EXIT, ID_ABOUT, ID_VIEW_LOG, ID_RECENT_FILE_FIRST})
        EXPECT_FALSE(MENU_IsEnabled(id, state)) << id;
}

TEST(EnableRules, FlashDeviceCapabilities)
{
    // Each row holds seven input flags, from device to sectorErase, then six expected results. The
    // soft unlock item is checked against the same lockSoft result as soft lock.
    struct Case {
        const char* name;
        bool device, custom, internal, softLock, hardLock, hardUnlock, sectorErase;
        bool lockPopup, lockSoft, lockHard, unlockHard, erase, cfi;
    };
    // For example, the "automatic detection" row has no device flags set, yet expects the lock
    // popup, soft lock, sector erase and CFI info to be enabled. The hard-lock MCU row expects the
    // reverse for erase and CFI.
    const Case cases[] = {
        {"automatic detection", false, false, false, false, false, false, false, true, true, false, false, true, true},
        {"custom RAMCode", false, true, false, false, false, false, false, false, false, false, false, true, false},
        {"plain NOR", true, false, false, false, false, false, true, false, false, false, false, true, true},
        {"soft-lockable NOR", true, false, false, true, false, false, true, true, true, false, false, true, true},
        {"MCU flash with hard lock", true, false, true, false, true, true, false, true, false, true, true, false,
         false},
    };
    for (const Case& c : cases) {
        EnableState s;
        s.project = true;
        s.device = c.device;
        s.customRAMCode = c.custom;
        s.internalFlash = c.internal;
        s.softLock = c.softLock;
        s.hardLock = c.hardLock;
        s.hardUnlock = c.hardUnlock;
        s.sectorErase = c.sectorErase;
        EXPECT_EQ(MENU_IsEnabled(ID_LOCK, s), c.lockPopup) << c.name;
        EXPECT_EQ(MENU_IsEnabled(ID_LOCK_SOFT, s), c.lockSoft) << c.name;
        EXPECT_EQ(MENU_IsEnabled(ID_UNLOCK_SOFT, s), c.lockSoft) << c.name;
        EXPECT_EQ(MENU_IsEnabled(ID_LOCK_HARD, s), c.lockHard) << c.name;
        EXPECT_EQ(MENU_IsEnabled(ID_UNLOCK_HARD, s), c.unlockHard) << c.name;
        EXPECT_EQ(MENU_IsEnabled(ID_ERASE_SECTORS, s), c.erase) << c.name;
        EXPECT_EQ(MENU_IsEnabled(ID_CFI_INFO, s), c.cfi) << c.name;
    }
}

TEST(MenuHelp, FirstMatchOrReady)
{
    EXPECT_EQ(MENU_Help(ID_RECENT_FILES), "Recently used data files");
    EXPECT_EQ(MENU_Help(ID_LOCK), "Lock/Unlock selected sectors");
    EXPECT_EQ(MENU_Help(ID_FILE_MERGE), "Ready");
    EXPECT_EQ(MENU_Help(ID_BUSY_ON), "Ready");
    EXPECT_EQ(MENU_Help(ID_START_APP), "Start target application (uses RESET pin to start application)");
    // Every item of the table has an identifier that the rules know.
    for (const MenuEntry& entry : MENU_Entries()) {
        // Only entries of kind Item are checked; entries of any other kind are skipped.
        if (entry.kind == MenuEntry::Item) {
            EXPECT_NE(entry.id, 0) << entry.text;
        }
    }
}

}  // namespace
