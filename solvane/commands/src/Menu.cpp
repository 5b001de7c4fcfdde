/*
 * Holds the menu bar as one flat, ordered table in which Popup and EndPopup entries bracket each
 * nesting level. RecentList and WindowList entries mark where the lists are placed. MENU_Entries
 * hands the table out for building the menu, and MENU_Help looks up its status-bar text.
 * MENU_IsEnabled decides each command's state from an EnableState snapshot, without reading the
 * table.
 */
#include "commands/Menu.h"

#include <array>

namespace {

using E = MenuEntry;

// Top-level popups carry identifier 0; popups with help carry their own.
constexpr std::array kEntries{
    E{E::Popup, 0, "&File", ""},
    E{E::Item, ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing data file"},
    E{E::Item, ID_FILE_MERGE, "&Merge...", ""},
    E{E::Item, ID_FILE_SAVE, "&Save\tCtrl+S", "Save current data file"},
    E{E::Item, ID_FILE_SAVE_AS, "Save &As...", "Save current data file in a different file"},
    E{E::Separator, 0, "", ""},
    E{E::Item, ID_PROJECT_NEW, "&New Project", "Create a new project"},
    E{E::Item, ID_PROJECT_OPEN, "Op&en Project...", "Open an existing project"},
    E{E::Item, ID_PROJECT_SAVE, "Sa&ve Project", "Save current project"},
    E{E::Item, ID_PROJECT_SAVE_AS, "Save P&roject As...", "Save current project in a different file"},
    E{E::Item, ID_PROJECT_CLOSE, "&Close Project", "Close current project"},
    E{E::Separator, 0, "", ""},
    E{E::Item, ID_EMU_SAVE_CONFIG, "Save configuration file...", "Save emulator configuration file"},
    E{E::Item, ID_EMU_SAVE_DATA, "Save data file...", "Save emulator data file"},
    E{E::Item, ID_EMU_DOWNLOAD, "Download to emulator", "Download current configuration to emulator"},
    E{E::Separator, 0, "", ""},
    E{E::Item, ID_EXPORT_SETUP, "Expor&t setup file...", "Export CPU init sequence"},
    E{E::Separator, 0, "", ""},
    E{E::Popup, ID_RECENT_FILES, "Recent &Files", "Recently used data files"},
    E{E::RecentList, 0, "", ""},
    E{E::EndPopup, 0, "", ""},
    E{E::Popup, ID_RECENT_PROJECTS, "Recent &Projects", "Recently used project files"},
    E{E::RecentList, 1, "", ""},
    E{E::EndPopup, 0, "", ""},
    E{E::Separator, 0, "", ""},
    E{E::Item, ID_EXIT, "E&xit\tAlt+F4", "Exit the application"},
    E{E::EndPopup, 0, "", ""},

    E{E::Popup, 0, "&Edit", ""},
    E{E::Item, ID_RELOCATE, "&Relocate...", "Relocate data by given offset"},
    E{E::Item, ID_DELETE_RANGE, "&Delete range...", "Delete specified data range"},
    E{E::Item, ID_ELIMINATE, "&Eliminate blank areas...", "Eliminate blank areas in data window"},
    E{E::EndPopup, 0, "", ""},

    E{E::Popup, 0, "&View", ""},
    E{E::Item, ID_VIEW_LOG, "&Log", "Show log window"},
    E{E::Item, ID_VIEW_PROJECT, "&Project", "Show project window"},
    E{E::EndPopup, 0, "", ""},

    E{E::Popup, 0, "&Target", ""},
    E{E::Item, ID_CONNECT, "&Connect", "Connect to target"},
    E{E::Item, ID_DISCONNECT, "&Disconnect", "Disconnect from target"},
    E{E::Item, ID_CFI_INFO, "Show C&FI info...", "Show CFI info of CFI compliant flash devices"},
    E{E::Separator, 0, "", ""},
    E{E::Popup, ID_TEST, "&Test", "Perform tests on target"},
    E{E::Item, ID_TEST_GENERATE, "&Generate test data...", "Generate test data"},
    E{E::Item, ID_TEST_SPEED, "Test &speed...", "Test download/upload speed of Ventrix"},
    E{E::EndPopup, 0, "", ""},
    E{E::Popup, ID_HARDWARE, "&Hardware", ""},
    E{E::Item, ID_BUSY_ON, "Activate BUSY", ""},
    E{E::Item, ID_BUSY_OFF, "Deactivate BUSY", ""},
    E{E::Item, ID_OK_ON, "Activate OK", ""},
    E{E::Item, ID_OK_OFF, "Deactivate OK", ""},
    E{E::EndPopup, 0, "", ""},
    E{E::Separator, 0, "", ""},
    E{E::Popup, ID_LOCK, "&Lock/Unlock sectors", "Lock/Unlock selected sectors"},
    E{E::Item, ID_LOCK_SOFT, "&Lock (soft)", "Lock (soft) selected sectors"},
    E{E::Item, ID_LOCK_HARD, "L&ock (hard)", "Lock (hard) selected sectors"},
    E{E::Item, ID_UNLOCK_SOFT, "&Unlock (soft)", "Unlock (soft) selected sectors"},
    E{E::Item, ID_UNLOCK_HARD, "U&nlock (hard)", "Unlock (hard) selected sectors"},
    E{E::EndPopup, 0, "", ""},
    E{E::Item, ID_SECURE, "Sec&ure chip", "Secure target device"},
    E{E::Item, ID_UNSECURE, "U&nsecure chip", "Unsecure target device"},
    E{E::Separator, 0, "", ""},
    E{E::Item, ID_CHECK_BLANK, "Check &blank\tF2", "Blank check target"},
    E{E::Item, ID_FILL_ZERO, "Fill with &zero", "Fill selected sectors with zero"},
    E{E::Item, ID_ERASE_SECTORS, "&Erase sectors\tF3", "Erase selected sectors"},
    E{E::Item, ID_ERASE_CHIP, "Erase c&hip", "Erase entire chip"},
    E{E::Separator, 0, "", ""},
    E{E::Item, ID_PROGRAM, "&Program\tF5", "Program target"},
    E{E::Item, ID_PROGRAM_VERIFY, "Pro&gram && Verify\tF6", "Program and verify target"},
    E{E::Item, ID_AUTO, "&Auto\tF7", "Erase, program and verify target"},
    E{E::Item, ID_VERIFY, "&Verify\tF8", "Verify target program"},
    E{E::Popup, ID_VERIFY_CRC, "Ver&ify CRC", "Verify target program using CRC calculation"},
    E{E::Item, ID_VERIFY_CRC_AFFECTED, "&Affected sectors\tCtrl+F8", "Verify CRC of affected sectors"},
    E{E::Item, ID_VERIFY_CRC_SELECTED, "&Selected sectors\tShift+F8", "Verify CRC of selected sectors"},
    E{E::Item, ID_VERIFY_CRC_CHIP, "&Entire chip", "Verify CRC of entire flash chip"},
    E{E::EndPopup, 0, "", ""},
    E{E::Separator, 0, "", ""},
    E{E::Popup, ID_READ_BACK, "&Read back", "Read back target memory"},
    E{E::Item, ID_READ_SECTORS, "&Selected sectors", "Read selected sectors"},
    E{E::Item, ID_READ_CHIP, "&Entire chip", "Read the entire flash chip"},
    E{E::Item, ID_READ_RANGE, "&Range...", "Read specified range of target memory"},
    E{E::EndPopup, 0, "", ""},
    E{E::Separator, 0, "", ""},
    E{E::Item, ID_START_APP, "&Start application\tF9",
      "Start target application (uses RESET pin to start application)"},
    E{E::EndPopup, 0, "", ""},

    E{E::Popup, 0, "&Options", ""},
    E{E::Item, ID_PROJECT_SETTINGS, "&Project settings...\tAlt-F7", "Show project settings dialog"},
    E{E::Item, ID_GLOBAL_SETTINGS, "&Global settings...", "Show general settings dialog"},
    E{E::EndPopup, 0, "", ""},

    E{E::Popup, 0, "&Window", ""},
    E{E::Item, ID_CASCADE, "&Cascade", "Arrange windows in cascaded configuration"},
    E{E::Item, ID_TILE_HORIZONTAL, "Tile &Horizontal", "Arrange windows horizontal"},
    E{E::Item, ID_TILE_VERTICAL, "Tile &Vertical", "Arrange windows vertical"},
    E{E::WindowList, 0, "", ""},
    E{E::EndPopup, 0, "", ""},

    E{E::Popup, 0, "&Help", ""},
    E{E::Item, ID_HELP_SOLVANE, "&Solvane ARM User Guide\tF1", "Open Solvane ARM User manual"},
    E{E::Item, ID_HELP_VENTRIX, "Ventri&x ARM User Guide", "Open Ventrix ARM User manual"},
    E{E::Separator, 0, "", ""},
    E{E::Item, ID_ABOUT, "&About...", "Display program information and copyright"},
    E{E::EndPopup, 0, "", ""},
};

// No bank: no flash device selected and no custom RAMCode.
bool noBank(const EnableState& s)
{
    // The lock entries use this to stay available when the project has no bank.
    return !s.device && !s.customRAMCode;
}

// Without a selected device sector erase counts as supported.
bool sectorErase(const EnableState& s)
{
    // With a device selected, the device's own sectorErase flag decides.
    return !s.device || s.sectorErase;
}

// CFI is possible unless the device is an MCU's internal flash or a custom RAMCode is used.
bool bankMayBeCfi(const EnableState& s)
{
    // A custom RAMCode always rules CFI out. Otherwise only a selected device with internal flash
    // does.
    return !s.customRAMCode && (!s.device || !s.internalFlash);
}

}  // namespace

// A busy state disables every entry, including those the default branch would enable, such as
// Exit.
bool MENU_IsEnabled(int id, const EnableState& s)
{
    if (s.busy)
        return false;
    const bool G = s.guiMode;
    const bool P = s.project;
    const bool D = s.dataWindow;
    const bool V = s.anyView;
    // Each recent list owns RECENT_MAX ids starting at its FIRST id, and only filled slots are
    // enabled. With recentFiles = 3, ids FIRST+0 to FIRST+2 are enabled and FIRST+3 is not.
    if (id >= ID_RECENT_FILE_FIRST && id < ID_RECENT_FILE_FIRST + RECENT_MAX)
        return id - ID_RECENT_FILE_FIRST < s.recentFiles;
    if (id >= ID_RECENT_PROJECT_FIRST && id < ID_RECENT_PROJECT_FIRST + RECENT_MAX)
        return id - ID_RECENT_PROJECT_FIRST < s.recentProjects;
    switch (id) {
    case ID_FILE_OPEN: return !G;
    case ID_FILE_MERGE:
    case ID_FILE_SAVE_AS:
    case ID_RELOCATE:
    case ID_DELETE_RANGE:
    case ID_ELIMINATE: return !G && D;
    // Save also needs unsaved changes, while Save As only needs a data window.
    case ID_FILE_SAVE: return !G && D && s.dataModified;
    case ID_PROJECT_SAVE: return P && s.projectModified;
    case ID_PROJECT_SAVE_AS:
    case ID_PROJECT_CLOSE:
    case ID_EMU_SAVE_CONFIG:
    case ID_EXPORT_SETUP:
    case ID_CHECK_BLANK:
    case ID_READ_BACK:
    case ID_READ_SECTORS:
    case ID_READ_CHIP:
    case ID_READ_RANGE:
    case ID_START_APP:
    // These need only an open project, whatever G and D are.
    case ID_PROJECT_SETTINGS: return P;
    case ID_EMU_SAVE_DATA:
    case ID_EMU_DOWNLOAD: return P && D;
    // The recent popups are enabled only when their list has at least one entry.
    case ID_RECENT_FILES: return s.recentFiles > 0;
    case ID_RECENT_PROJECTS: return s.recentProjects > 0;
    // Disconnect depends only on the connection, so it stays available after the project closes.
    case ID_CONNECT: return P && !s.connected;
    case ID_DISCONNECT: return s.connected;
    case ID_CFI_INFO: return !G && P && bankMayBeCfi(s);
    case ID_TEST:
    case ID_TEST_GENERATE:
    case ID_TEST_SPEED:
    case ID_HARDWARE:
    case ID_BUSY_ON:
    case ID_BUSY_OFF:
    case ID_OK_ON:
    case ID_OK_OFF:
    case ID_FILL_ZERO:
    // The Test and Hardware popups follow the same rule as their items.
    case ID_ERASE_CHIP: return !G && P;
    // Enabled exactly when at least one of its four items below is enabled.
    case ID_LOCK: return !G && P && (s.softLock || s.hardLock || s.hardUnlock || noBank(s));
    case ID_LOCK_SOFT:
    case ID_UNLOCK_SOFT: return !G && P && (s.softLock || noBank(s));
    case ID_LOCK_HARD: return !G && P && s.hardLock;
    case ID_UNLOCK_HARD: return !G && P && s.hardUnlock;
    case ID_SECURE: return !G && P && s.secure;
    case ID_UNSECURE: return !G && P && s.unsecure;
    case ID_ERASE_SECTORS: return !G && P && sectorErase(s);
    case ID_PROGRAM:
    // Program needs G off, while the verify group below is also allowed when G is on.
    case ID_PROGRAM_VERIFY: return !G && P && V;
    case ID_AUTO:
    case ID_VERIFY:
    case ID_VERIFY_CRC:
    case ID_VERIFY_CRC_AFFECTED:
    case ID_VERIFY_CRC_SELECTED:
    case ID_VERIFY_CRC_CHIP: return P && V;
    // Ids not listed, such as Exit, New Project, the view, window and help items and Global
    // settings, are enabled unless busy.
    default: return true;
    }
}

std::span<const MenuEntry> MENU_Entries()
{
    // A view of the static table, valid for the whole run.
    return kEntries;
}

std::string_view MENU_Help(int id)
{
    // Only Item and Popup entries count. This keeps RecentList entries, whose id field is 0 or 1,
    // from matching real ids. An id of 0 finds the first top-level popup, whose empty help gives
    // "Ready".
    for (const MenuEntry& entry : kEntries)
        if (entry.id == id && (entry.kind == MenuEntry::Item || entry.kind == MenuEntry::Popup))
            return entry.help.empty() ? "Ready" : entry.help;
    // Unknown ids also give "Ready".
    return "Ready";
}
