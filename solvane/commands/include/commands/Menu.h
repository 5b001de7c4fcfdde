// The main menu: every item with its identifier, text, status bar help and
// enable rule. The rules are plain functions of EnableState so that the
// dispatcher, the menu and the tests share one truth.
#pragma once

#include <span>
#include <string_view>

enum CommandId : int {
    ID_CASCADE = 50,
    ID_TILE_HORIZONTAL = 51,
    ID_TILE_VERTICAL = 52,
    ID_FILE_OPEN = 511,
    ID_FILE_MERGE = 512,
    ID_FILE_SAVE = 513,
    ID_FILE_SAVE_AS = 514,
    ID_PROJECT_NEW = 520,
    ID_PROJECT_OPEN = 521,
    ID_PROJECT_SAVE = 522,
    ID_PROJECT_SAVE_AS = 523,
    ID_PROJECT_CLOSE = 524,
    ID_EMU_SAVE_CONFIG = 530,
    ID_EMU_SAVE_DATA = 531,
    ID_EMU_DOWNLOAD = 532,
    ID_EXPORT_SETUP = 540,
    ID_RECENT_FILES = 547,
    ID_RECENT_PROJECTS = 548,
    ID_EXIT = 549,
    ID_RELOCATE = 550,
    ID_DELETE_RANGE = 551,
    ID_ELIMINATE = 552,
    ID_VIEW_LOG = 560,
    ID_VIEW_PROJECT = 563,
    ID_PROJECT_SETTINGS = 565,
    ID_GLOBAL_SETTINGS = 566,
    ID_HELP_SOLVANE = 570,
    ID_HELP_VENTRIX = 571,
    ID_ABOUT = 573,
    ID_CONNECT = 600,
    ID_DISCONNECT = 601,
    ID_CFI_INFO = 602,
    ID_TEST = 610,
    ID_TEST_GENERATE = 611,
    ID_TEST_SPEED = 612,
    ID_LOCK = 620,
    ID_LOCK_SOFT = 621,
    ID_LOCK_HARD = 622,
    ID_UNLOCK_SOFT = 623,
    ID_UNLOCK_HARD = 624,
    ID_SECURE = 625,
    ID_UNSECURE = 626,
    ID_CHECK_BLANK = 630,
    ID_FILL_ZERO = 631,
    ID_ERASE_SECTORS = 632,
    ID_ERASE_CHIP = 633,
    ID_PROGRAM = 640,
    ID_PROGRAM_VERIFY = 641,
    ID_AUTO = 642,
    ID_VERIFY = 643,
    ID_VERIFY_CRC = 644,
    ID_VERIFY_CRC_AFFECTED = 645,
    ID_VERIFY_CRC_SELECTED = 646,
    ID_VERIFY_CRC_CHIP = 647,
    ID_READ_BACK = 650,
    ID_READ_SECTORS = 651,
    ID_READ_CHIP = 652,
    ID_READ_RANGE = 653,
    ID_START_APP = 660,
    ID_HARDWARE = 680,
    ID_BUSY_ON = 681,
    ID_BUSY_OFF = 682,
    ID_OK_ON = 683,
    ID_OK_OFF = 684,
    ID_RECENT_FILE_FIRST = 700,
    ID_RECENT_PROJECT_FIRST = 800,
};

inline constexpr int RECENT_MAX = 6;

// What the enable rules look at, gathered once per menu refresh.
struct EnableState {
    bool busy = false;     // the progress window is open: everything greyed
    bool project = false;  // P
    bool guiMode = false;  // G
    bool projectModified = false;
    bool dataWindow = false;  // D
    bool dataModified = false;
    bool anyView = false;  // V
    bool connected = false;
    int recentFiles = 0;
    int recentProjects = 0;
    // The selected flash device; none means automatic detection.
    bool device = false;
    bool customRAMCode = false;
    bool internalFlash = false;
    bool softLock = false;     // SL
    bool hardLock = false;     // HL
    bool hardUnlock = false;   // HU
    bool secure = false;       // SE
    bool unsecure = false;     // US
    bool sectorErase = false;  // ES of the selected device
};

// Whether the command may run now. Identifiers without a rule are always enabled.
bool MENU_IsEnabled(int id, const EnableState& state);

// One entry of the menu tree, in display order.
struct MenuEntry {
    enum Kind { Item, Popup, EndPopup, Separator, WindowList, RecentList };
    Kind kind;
    int id;  // the popup's identifier for popups with help
    std::string_view text;
    std::string_view help;  // empty: "Ready"
};

std::span<const MenuEntry> MENU_Entries();
// Status bar help of an item or popup: first match in table order, "Ready" without help.
std::string_view MENU_Help(int id);
