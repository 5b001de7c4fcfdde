// The dispatcher: the command table, the arguments of queued commands and
// the state the enable rules look at.
#include "commands/Commands.h"

#include "ShowOpened.h"
#include "commands/DataCommands.h"
#include "commands/ProductionCommands.h"
#include "flash/Identification.h"
#include "frame/CmdLine.h"
#include "frame/Log.h"
#include "frame/Msg.h"
#include "frame/Progress.h"
#include "frame/RecentFiles.h"
#include "frame/ValueDialog.h"
#include "operations/FlashOperations.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "project/DeviceLists.h"
#include "project/FlashBank.h"
#include "project/InitSequence.h"
#include "project/Project.h"
#include "target/Target.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

using Parse = std::optional<CommandArguments> (*)(const ViewHost& views);
using Run = void (*)(ViewHost& views, const GivenArguments& given);

// One row of the command table: what the command does, and how it reads its
// arguments from the command line (none: it takes no arguments).
struct Command {
    int id;
    Run run;
    // Null means the command takes no arguments. runQueued then gives it an empty
    // CommandArguments, so it still runs as a command-line call and asks nothing.
    Parse parse = nullptr;
};

// Runs a data file command on the data window's document and gives the view
// the changed document back.
template <void (*command)(DataDocument&, const GivenArguments&)>
void onDataWindow(ViewHost& views, const GivenArguments& given)
{
    // dataWindow returns a copy of the document. The command changes the copy, and
    // updateDataWindow hands the new file name or title back to the view. The image itself is a
    // pointer, so its contents change in place.
    std::optional<DataDocument> document = views.dataWindow();
    if (!document) {
        MSG_Error(nullptr, "No data window opened.");
        return;
    }
    command(*document, given);
    // Also runs after a command that failed or was cancelled, handing back whatever the copy holds
    // then.
    views.updateDataWindow(*document);
}

void eliminateBlank(DataDocument& document, const GivenArguments&)
{
    DATA_CmdEliminateBlank(document);
}

// A flash operation on the data window's image; a relocation by the fit
// check reaches the view through the document.
template <int (*operation)(memarea&)>
void onImage(DataDocument& document, const GivenArguments&)
{
    // A document without an image is skipped without a message. The operation's int result is not
    // used here.
    if (document.image)
        operation(*document.image);
}

template <CrcScope scope>
int verifyCrc(memarea& image)
{
    // Adapts FLASHOP_VerifyCrc to the int(memarea&) shape that onImage takes, fixing the scope at
    // compile time.
    return FLASHOP_VerifyCrc(image, scope);
}

// Erasing the chip also erases the sectors that are not selected: asked
// first (Yes under the command line).
void eraseChip(ViewHost&, const GivenArguments&)
{
    const FlashBank bank = BANK_Get();
    // The question is only put when some sector is left unselected. Any answer but Yes leaves the
    // chip untouched.
    if (bank.numSelected() != bank.count()
        && MSG_Box(MSG_GetMainWindow(),
                   "This operation will also erase not selected sectors.\nDo you really want to erase chip?", "",
                   {MsgButtons::YesNo, MsgIcon::Question, true}, CMDLINE_IsActive() ? MSGRESULT_YES : MSGRESULT_NO)
               != MSGRESULT_YES)
        return;
    FLASHOP_EraseChip(true);
}

// Read back: the image opens in a new memory view with the title.
template <MemAreaPtr (*read)()>
void readBack(ViewHost& views, const char* title)
{
    if (MemAreaPtr image = read())
        views.openMemoryView(std::move(image), title, {});
}

// The bank's address range from sector 0 over the sectors that follow it
// without a gap; the base address alone without a flash device.
AddressRange bankReadRange()
{
    const ProjectFlash flash = PROJECT_GetFlash();
    const FlashBank bank = BANK_Get();
    // A DeviceIndex of 0 means no device is selected. In that case, as with an empty bank, the
    // range collapses to the base address, e.g. 0x8000000 - 0x8000000.
    if (flash.DeviceIndex == 0 || bank.count() == 0)
        return {flash.BaseAddr, flash.BaseAddr};
    const AddrRange all = bank.ranges(false).front();
    return {all.first, all.last};
}

// Read back -> Range: the last range used, until then the bank's; asked in
// a dialog from the menu.
void readRange(ViewHost& views, const GivenArguments& given)
{
    static AddressRange remembered;
    // The remembered range lasts for the program's life. Both ends zero counts as unset, so a
    // range of 0x0 - 0x0 that was used falls back to the bank's range the next time.
    AddressRange range = remembered.start != 0 || remembered.end != 0 ? remembered : bankReadRange();
    // From the command line the given range wins. From the menu (no arguments) the dialog edits
    // the default, and a nonzero dialog result returns without reading.
    if (given && given->range)
        range = *given->range;
    else if (!given && ADDRESS_Dialog(std::nullopt, " Enter address range", range.start, &range.end) != 0)
        return;
    // Stored before the read, so a failed read still offers this range next time.
    remembered = range;
    // The title shows the range in hex, e.g. "Target memory (0x8000000 - 0x80FFFFF)".
    if (MemAreaPtr image = FLASHOP_ReadRange(range.start, range.end))
        views.openMemoryView(std::move(image), TEXT_Printf("Target memory (0x%X - 0x%X)", range.start, range.end), {});
}

void openProject(ViewHost& views, const GivenArguments& given)
{
    // From the menu the path is null, leaving the choice of file to PROJECT_Open. The views
    // refresh whatever the outcome.
    PROJECT_Open(given ? given->path.c_str() : nullptr);
    views.refreshViews();
}

void openManual(ViewHost& views, const char* fileName)
{
    char folder[PATH_MAX_CHARS];
    PATH_ProgramFolder(folder, sizeof folder);
    // The manual's name is appended to the program folder, e.g.
    // <folder>Doc/Manuals/UM_SolvaneARM.pdf.
    const std::string path = std::string(folder) + "Doc/Manuals/" + fileName;
    std::error_code error;
    // The error_code overload turns a filesystem error into "not found" instead of an exception.
    // openDocument is only tried for an existing file, and both failures give one message.
    if (!std::filesystem::exists(path, error) || !views.openDocument(path))
        MSG_Error(nullptr, "Could not open [" + path + "]");
}

template <std::optional<CommandArguments> (*read)()>
std::optional<CommandArguments> readArguments(const ViewHost&)
{
    // Adapts an argument reader that needs no view to the Parse signature of the table.
    return read();
}

std::optional<CommandArguments> readSaveArguments(const ViewHost& views)
{
    // Without a data window an empty document is passed. It has no file name, so its arguments are
    // read as for save as.
    return DATA_ReadSaveArguments(views.dataWindow().value_or(DataDocument{}));
}

std::optional<CommandArguments> readFileName(const ViewHost&)
{
    const std::optional<std::string> path = ARGS_ReadFileName();
    if (!path)
        return std::nullopt;
    CommandArguments arguments;
    arguments.path = *path;
    return arguments;
}

// The data window's image, null without one.
memarea* dataImage(const ViewHost& views)
{
    // Only the pointer is taken from the copied document; the image stays owned by its view.
    const std::optional<DataDocument> document = views.dataWindow();
    return document ? document->image : nullptr;
}

// Target -> Show CFI info: connects, reads the CFI query table and shows what
// it says of the device.
void showCfiInfo()
{
    LOG_BeginOp("Reading CFI info ...");
    CfiBuffer cfi{};
    int result = FLASH_IDENT_FAILED;
    // A nonzero result from TARGET_Connect is a failed connection, so the CFI table is only read
    // on a connected target.
    if (TARGET_Connect()) {
        LOG_Error("Could not read CFI info, not connected");
    } else {
        FlashTarget target = FLASH_TargetFromProject();
        result = FLASH_ReadCfi(target, cfi, false);
        // A failed read has said so already.
        if (LOG_HasError() && result != FLASH_IDENT_FAILED)
            LOG_Error("Failed to read CFI info");
    }
    // Reached on every path, so the operation begun above is always ended.
    LOG_EndOp("CFI info read successfully");
    // The information box appears only for an identified device. cfi starts zeroed and stays so if
    // no read took place.
    if (result == FLASH_IDENT_FOUND)
        MSG_Box(nullptr, FLASH_CfiInfoText(cfi), {}, {MsgButtons::Ok, MsgIcon::Information, true}, 1);
}

using V = ViewHost;
using G = GivenArguments;

// The commands of the menu; the flash operations get their rows as they land.
const std::array kCommands{
    Command{ID_FILE_OPEN, [](V& views, const G& given) { showOpened(views, DATA_CmdOpen(given)); },
            readArguments<DATA_ReadFileArguments>},
    Command{ID_FILE_MERGE, onDataWindow<DATA_CmdMerge>, readArguments<DATA_ReadFileArguments>},
    Command{ID_FILE_SAVE, onDataWindow<DATA_CmdSave>, readSaveArguments},
    Command{ID_FILE_SAVE_AS, onDataWindow<DATA_CmdSaveAs>, readArguments<DATA_ReadSaveAsArguments>},
    Command{ID_RELOCATE, onDataWindow<DATA_CmdRelocate>, readArguments<DATA_ReadOffsetArgument>},
    Command{ID_DELETE_RANGE, onDataWindow<DATA_CmdDeleteRange>, readArguments<DATA_ReadRangeArguments>},
    Command{ID_ELIMINATE, onDataWindow<eliminateBlank>},
    Command{ID_PROJECT_NEW,
            [](V& views, const G&) {
                PROJECT_New(nullptr);
                views.refreshViews();
            }},
    Command{ID_PROJECT_OPEN, openProject, readFileName},
    // Under the command line an unnamed project is not saved: no file dialog.
    Command{ID_PROJECT_SAVE,
            [](V&, const G& given) {
                // From the menu the project is always saved. From the command line only a named
                // project is saved.
                if (!given || PROJECT_IsNamed())
                    PROJECT_Save();
            }},
    Command{ID_PROJECT_SAVE_AS, [](V&, const G& given) { PROJECT_SaveAs(given ? given->path.c_str() : nullptr); },
            readFileName},
    Command{ID_PROJECT_CLOSE,
            [](V& views, const G&) {
                PROJECT_Close();
                views.refreshViews();
            }},
    Command{ID_EMU_SAVE_CONFIG, [](V&, const G& given) { PROD_CmdSaveConfig(given); }, readFileName},
    Command{ID_EMU_SAVE_DATA, [](V& views, const G& given) { PROD_CmdSaveData(dataImage(views), given); },
            readFileName},
    Command{ID_EMU_DOWNLOAD, [](V& views, const G&) { PROD_CmdDownload(dataImage(views)); }},
    Command{ID_EXPORT_SETUP, [](V&, const G&) { INITSEQ_ExportSetupFile(nullptr); }},
    Command{ID_CONNECT, [](V&, const G&) { TARGET_Connect(); }},
    Command{ID_ERASE_SECTORS, [](V&, const G&) { FLASHOP_EraseSelectedSectors(true); }},
    Command{ID_ERASE_CHIP, eraseChip},
    Command{ID_PROGRAM, onDataWindow<onImage<FLASHOP_Program>>},
    Command{ID_PROGRAM_VERIFY, onDataWindow<onImage<FLASHOP_ProgramVerify>>},
    Command{ID_AUTO, onDataWindow<onImage<FLASHOP_Auto>>},
    Command{ID_VERIFY, onDataWindow<onImage<FLASHOP_Verify>>},
    Command{ID_VERIFY_CRC_AFFECTED, onDataWindow<onImage<verifyCrc<CrcScope::AffectedSectors>>>},
    Command{ID_VERIFY_CRC_SELECTED, onDataWindow<onImage<verifyCrc<CrcScope::SelectedSectors>>>},
    Command{ID_VERIFY_CRC_CHIP, onDataWindow<onImage<verifyCrc<CrcScope::Chip>>>},
    Command{ID_DISCONNECT, [](V&, const G&) { TARGET_Disconnect(); }},
    Command{ID_CHECK_BLANK, [](V&, const G&) { FLASHOP_CheckBlank(); }},
    Command{
        ID_READ_SECTORS,
        [](V& views, const G&) { readBack<FLASHOP_ReadSelectedSectors>(views, "Target memory (Selected sectors)"); }},
    Command{ID_READ_CHIP,
            [](V& views, const G&) { readBack<FLASHOP_ReadChip>(views, "Target memory (Entire flash chip)"); }},
    Command{ID_READ_RANGE, readRange, readArguments<DATA_ReadRangeArguments>},
    Command{ID_FILL_ZERO, [](V&, const G&) { FLASHOP_FillZero(); }},
    Command{ID_LOCK_SOFT, [](V&, const G&) { FLASHOP_LockSectors(LockAction::SoftLock); }},
    Command{ID_LOCK_HARD, [](V&, const G&) { FLASHOP_LockSectors(LockAction::HardLock); }},
    Command{ID_UNLOCK_SOFT, [](V&, const G&) { FLASHOP_LockSectors(LockAction::SoftUnlock); }},
    Command{ID_UNLOCK_HARD, [](V&, const G&) { FLASHOP_LockSectors(LockAction::HardUnlock); }},
    Command{ID_CFI_INFO, [](V&, const G&) { showCfiInfo(); }},
    // The settings sheet works on a disconnected target; the views follow its changes.
    Command{ID_PROJECT_SETTINGS,
            [](V& views, const G&) {
                TARGET_Disconnect();
                views.showWindow(ProgramWindow::ProjectSettings);
                views.refreshViews();
            }},
    Command{ID_GLOBAL_SETTINGS, [](V& views, const G&) { views.showWindow(ProgramWindow::GlobalSettings); }},
    Command{ID_VIEW_LOG, [](V& views, const G&) { views.showWindow(ProgramWindow::Log); }},
    Command{ID_VIEW_PROJECT, [](V& views, const G&) { views.showWindow(ProgramWindow::Project); }},
    Command{ID_CASCADE, [](V& views, const G&) { views.arrangeWindows(WindowArrangement::Cascade); }},
    Command{ID_TILE_HORIZONTAL, [](V& views, const G&) { views.arrangeWindows(WindowArrangement::TileHorizontal); }},
    Command{ID_TILE_VERTICAL, [](V& views, const G&) { views.arrangeWindows(WindowArrangement::TileVertical); }},
    Command{ID_HELP_SOLVANE, [](V& views, const G&) { openManual(views, "UM_SolvaneARM.pdf"); }},
    Command{ID_HELP_VENTRIX, [](V& views, const G&) { openManual(views, "UM_VentrixARM.pdf"); }},
    Command{ID_ABOUT, [](V& views, const G&) { views.showWindow(ProgramWindow::About); }},
    Command{ID_EXIT, [](V& views, const G&) { views.closeProgram(); }},
};

const Command* findCommand(int id)
{
    // A linear search by the id projection. It returns the first row with that id, or null when
    // the table has none.
    const auto found = std::ranges::find(kCommands, id, &Command::id);
    return found == kCommands.end() ? nullptr : &*found;
}

// Item text without mnemonic, accelerator and trailing dots, for messages.
std::string plainText(std::string_view text)
{
    std::string plain;
    // Drops the accelerator after the tab, or keeps the whole text when there is none.
    text = text.substr(0, text.find('\t'));
    // A single '&' is dropped, "&&" keeps one '&', and a trailing lone '&' is dropped. For
    // example, "&Save As...\tCtrl+S" becomes "Save As".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&')
            plain += text[i];
        else if (i + 1 < text.size() && text[i + 1] == '&')
            plain += text[++i];
    }
    if (plain.ends_with("..."))
        plain.resize(plain.size() - 3);
    return plain;
}

void notAvailable(int id)
{
    // Falls back to the number. For example, ID_TEST has no table row, and without a texted menu
    // entry the message reads "610: this operation is not available yet.". Entries with empty text
    // are passed over.
    std::string name = std::to_string(id);
    for (const MenuEntry& entry : MENU_Entries()) {
        if (entry.id == id && !entry.text.empty()) {
            name = plainText(entry.text);
            break;
        }
    }
    MSG_Error(nullptr, name + ": this operation is not available yet.");
}

}  // namespace

// A null image with projectOpened means the path named a project that is now open, so the views
// are refreshed. A failure or cancel shows nothing.
void showOpened(ViewHost& views, OpenedDataFile opened)
{
    if (opened.image)
        views.openMemoryView(std::move(opened.image), {}, opened.path);
    else if (opened.projectOpened)
        views.refreshViews();
}

void Commands::dispatch(int id)
{
    // No arguments marks a person's choice, so commands ask with their dialogs. Unlike runQueued,
    // the enable rule is not checked here.
    run(id, std::nullopt);
}

void Commands::runQueued(int id)
{
    // A disabled command is skipped, but the queue still advances below.
    if (isEnabled(id)) {
        const Command* command = findCommand(id);
        // Commands without a reader, and ids without a table row, get empty arguments. A reader
        // that fails returns nothing, and the command is then skipped after the error it reported.
        const GivenArguments given = command && command->parse ? command->parse(views_) : CommandArguments{};
        if (given)
            run(id, given);
    }
    // Called on every path, so a skipped or failed command never stalls the queue.
    CMDLINE_Advance();
}

void Commands::run(int id, const GivenArguments& given)
{
    // The recent-list ids map to list indices: 700 to 705 give 0 to 5, e.g. 702 opens entry 2.
    // These ids are handled before the table, and any given arguments are ignored.
    if (id >= ID_RECENT_FILE_FIRST && id < ID_RECENT_FILE_FIRST + RECENT_MAX) {
        showOpened(views_, DATA_CmdOpenRecent(id - ID_RECENT_FILE_FIRST));
        return;
    }
    if (id >= ID_RECENT_PROJECT_FIRST && id < ID_RECENT_PROJECT_FIRST + RECENT_MAX) {
        const std::string path = RECENT_Get(RECENT_PROJECTS, id - ID_RECENT_PROJECT_FIRST);
        // An empty path, when there is no entry at that index, opens nothing, yet the views still
        // refresh.
        if (!path.empty())
            PROJECT_Open(path.c_str());
        views_.refreshViews();
        return;
    }
    // Ids neither in a recent range nor in the table get the not-available message.
    if (const Command* command = findCommand(id))
        command->run(views_, given);
    else
        notAvailable(id);
}

EnableState Commands::enableState() const
{
    // Gathered afresh on each call. isEnabled calls this, so each queued command sees the current
    // state.
    EnableState state;
    state.busy = PROGRESS_IsBusy();
    state.project = PROJECT_IsOpen();
    state.projectModified = PROJECT_IsModified();
    // GUI mode only counts with a project open.
    state.guiMode = state.project && PROJECT_GetGeneral().GUIMode != 0;
    state.anyView = views_.anyMemoryView();
    // A data window without an image counts as no data window.
    if (const std::optional<DataDocument> document = views_.dataWindow(); document && document->image) {
        state.dataWindow = true;
        // Any nonzero change count marks the data as modified.
        state.dataModified = MEMAREA_GetChangeCount(*document->image) != 0;
    }
    state.connected = TARGET_IsConnected();
    state.recentFiles = RECENT_Count(RECENT_DATA_FILES);
    state.recentProjects = RECENT_Count(RECENT_PROJECTS);
    // The device flags are only set for an open project whose device index is above 0 and found in
    // the list. Otherwise they stay false, as for automatic detection.
    if (state.project) {
        const ProjectFlash flash = PROJECT_GetFlash();
        state.customRAMCode = flash.UseCustomRAMCode != 0;
        if (flash.DeviceIndex > 0) {
            if (const std::optional<FlashDevice> device = FLASHLIST_Get(flash.DeviceIndex)) {
                state.device = true;
                state.internalFlash = device->internal != 0;
                state.softLock = device->softLock != 0;
                state.hardLock = device->hardLock != 0;
                state.hardUnlock = device->hardUnlock != 0;
                state.secure = device->secure != 0;
                state.unsecure = device->unsecure != 0;
                state.sectorErase = device->sectorErase != 0;
            }
        }
    }
    return state;
}
