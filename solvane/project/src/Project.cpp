/*
 * Keeps the open project's five records (general, connection, CPU, flash and production) in
 * process-wide state behind a recursive mutex. It also drives the project document through PRJDOC
 * in the logged New, Open, Save, SaveAs and Close operations. Setters normalise a record, store it
 * only when it differs and count a modification; getters return copies. Records move between this
 * state and the document through PROJECTFILE_Read on open and PROJECTFILE_Write before each save.
 * Optional hooks are called on any change, on a flash identity change and when a project window
 * should open.
 */
#include "project/Project.h"

#include "ProjectFile.h"
#include "frame/Log.h"
#include "frame/Msg.h"
#include "frame/RecentFiles.h"
#include "platform/FileDialog.h"
#include "platform/Path.h"
#include "project/DeviceLists.h"
#include "project/FlashBank.h"
#include "project/GlobalSettings.h"
#include "project/InitSequence.h"
#include "settings/PrjDoc.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

namespace {

// Recursive because Store and StoreFlash lock it again while their caller, such as StoreAll or a
// setter, already holds it.
std::recursive_mutex gLock;
ProjectRecords gRecords;
// Nonzero means unsaved changes. Zeroed by Clear and by a successful save.
std::atomic<int> gModified{0};
ProjectHooks gHooks;

// ---- Normalisation on every store ----

void Normalise(ProjectConnection& c)
{
    // Automatic speed recognition wins over adaptive clocking.
    if (c.UseMaxSpeed0)
        c.UseAdaptive0 = 0;
    if (c.UseMaxSpeed1)
        c.UseAdaptive1 = 0;
    // Entries past the device count are zeroed, so leftover data there cannot make two otherwise
    // equal records compare different in Store.
    c.NumDevices = std::min<uint32_t>(c.NumDevices, PROJECT_MAX_JTAG_DEVICES);
    for (size_t i = c.NumDevices; i < c.aDevice.size(); ++i) {
        c.aDevice[i] = {};
    }
}

void Normalise(ProjectCPU& c)
{
    // Rounds down to a table size within the RAM limit; for example, 0x5000 becomes 0x4000.
    c.RAMSize = PROJECT_RoundRamSize(c.RAMSize, PROJECT_RamLimit(c));
    if (c.HasInternalFlash) {
        if (const auto mcu = MCULIST_Get(c.McuIndex)) {
            c.Core = mcu->core;
        }
    }
    c.NumInitSteps = std::min<uint32_t>(c.NumInitSteps, PROJECT_MAX_INIT_STEPS);
    // Clears unused steps for the same reason, so they cannot affect the equality test in Store.
    for (size_t i = c.NumInitSteps; i < c.aInitStep.size(); ++i) {
        c.aInitStep[i] = {};
    }
}

void Normalise(ProjectFlash& f)
{
    // AutoDetect is 1 exactly when DeviceIndex is 0.
    f.AutoDetect = f.DeviceIndex == 0 ? 1 : 0;
    // A negative sector count counts as 0 and clears every flag. With 8 sectors, flags from index
    // 8 on are cleared.
    const auto sectors = static_cast<size_t>(std::max(FLASHLIST_GetNumSectors(f.DeviceIndex), 0));
    std::fill(f.aSectorSel.begin() + static_cast<ptrdiff_t>(std::min(sectors, f.aSectorSel.size())), f.aSectorSel.end(),
              0);
}

void Changed()
{
    if (gHooks.changed) {
        gHooks.changed();
    }
}

void MarkModified()
{
    ++gModified;
    Changed();
}

// Stores one sub-record when a project is open; true when it differed.
template <typename Record>
bool Store(Record& stored, Record record)
{
    // Without an open project nothing is stored, so every setter does nothing.
    std::lock_guard lock(gLock);
    if (!PRJDOC_IsOpen()) {
        return false;
    }
    // General and production records have no Normalise overload and are stored as given.
    if constexpr (!std::is_same_v<Record, ProjectGeneral> && !std::is_same_v<Record, ProjectProduction>) {
        Normalise(record);
    }
    // Compared after normalising, so a value that normalisation turns back into the stored one is
    // not a change.
    if (record == stored) {
        return false;
    }
    stored = std::move(record);
    return true;
}

void StoreFlash(const ProjectFlash& flash, bool countChange)
{
    std::lock_guard lock(gLock);
    const ProjectFlash before = gRecords.flash;
    if (!Store(gRecords.flash, flash)) {
        return;
    }
    const ProjectFlash& after = gRecords.flash;
    // A change of device, base address or chip count calls resetFlashIdentity, if that hook is
    // set.
    if ((after.DeviceIndex != before.DeviceIndex || after.BaseAddr != before.BaseAddr
         || after.OrgNumChips != before.OrgNumChips)
        && gHooks.resetFlashIdentity) {
        gHooks.resetFlashIdentity();
    }
    if (countChange) {
        MarkModified();
    }
}

// Puts a whole project in place (New, Open); not counted as a change.
void StoreAll(const ProjectRecords& records)
{
    std::lock_guard lock(gLock);
    Store(gRecords.general, records.general);
    Store(gRecords.connection, records.connection);
    // The flash sub-record first: the CPU's RAM limit and core follow the MCU.
    StoreFlash(records.flash, false);
    Store(gRecords.cpu, records.cpu);
    Store(gRecords.production, records.production);
}

void Clear()
{
    std::lock_guard lock(gLock);
    // -1 is the same DeviceIndex that PROJECT_GetFlash reports when no project is open.
    gRecords = {};
    gRecords.flash.DeviceIndex = -1;
    gModified = 0;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

void AddRecentProject(const std::string& path)
{
    // Records the path both as the current project in the global settings and in the recent
    // projects list.
    SetCurrentProject(path);
    RECENT_Add(RECENT_PROJECTS, path);
}

void OpenWindow()
{
    if (gHooks.openWindow) {
        gHooks.openWindow();
    }
}

ProjectRecords NewRecords()
{
    return {PROJECT_NewGeneral(), PROJECT_NewConnection(), PROJECT_NewCPU(), PROJECT_NewFlash(),
            PROJECT_NewProduction()};
}

int WriteAndSave(const char* path, const std::string& shownPath)
{
    {
        std::lock_guard lock(gLock);
        // The records are copied into the document under the lock, and the document is then saved
        // without holding it.
        PROJECTFILE_Write(gRecords);
    }
    LOG_BeginOp("Saving project file [" + shownPath + "] ...");
    if (PRJDOC_Save(path) != 0) {
        LOG_EndOp("Failed to save project file");
        return -1;
    }
    // The modification count is cleared only after the document has been saved.
    gModified = 0;
    Changed();
    LOG_EndOp("Project saved successfully");
    return 0;
}

const std::vector<FileType> kProjectTypes{{"Solvane project files (*.solvane)", "*.solvane"},
                                          {"All Files (*.*)", "*.*"}};

// Must stay in ascending order, because PROJECT_RoundRamSize keeps the last entry that is not
// above the size.
constexpr uint32_t kRamSizes[] = {2048, 4096, 8192, 0x3000, 0x4000, 0x6000, 0x8000, 0xC000, 0x10000, 0x18000};

}  // namespace

std::span<const uint32_t> PROJECT_RamSizes()
{
    return kRamSizes;
}

uint32_t PROJECT_RamLimit(const ProjectCPU& cpu)
{
    if (cpu.HasInternalFlash) {
        if (const auto mcu = MCULIST_Get(cpu.McuIndex)) {
            return mcu->ramSize;
        }
    }
    return PROJECT_MAX_RAM_SIZE;
}

uint32_t PROJECT_RoundRamSize(uint32_t size, uint32_t limit)
{
    size = std::min(size, limit);
    // Starts from the smallest entry, so a size or limit under 2048 still yields 2048. For
    // example, 0x9000 with a limit of 0x10000 gives 0x8000.
    uint32_t rounded = kRamSizes[0];
    for (uint32_t candidate : kRamSizes) {
        if (candidate <= size) {
            rounded = candidate;
        }
    }
    return rounded;
}

ProjectGeneral PROJECT_NewGeneral()
{
    return {};
}

ProjectConnection PROJECT_NewConnection()
{
    ProjectConnection c;
    c.UseMaxSpeed1 = 1;
    c.Speed0 = 5;
    c.Speed1 = 4000;
    return c;
}

ProjectCPU PROJECT_NewCPU()
{
    ProjectCPU c;
    c.Core = 0xFFFFFFFF;
    c.RAMSize = 4096;
    c.NumInitSteps = 1;
    c.UseAutoSpeed = 1;
    // A single Reset step with type 0 and delay 0.
    c.aInitStep[0] = {INITSEQ_FindAction("Reset"), 0, 0, "Reset and halt target"};
    return c;
}

ProjectFlash PROJECT_NewFlash()
{
    ProjectFlash f;
    // The last index of the sector flags.
    f.EndBank = PROJECT_NUM_SECTOR_FLAGS - 1;
    f.OrgNumBits = 16;
    f.OrgNumChips = 1;
    f.CheckId = 3;
    f.BankSelMode = 1;
    f.AutoDetect = 1;
    return f;
}

ProjectProduction PROJECT_NewProduction()
{
    ProjectProduction p;
    p.Threshold = 3000;
    p.Delay = 500;
    p.EraseType = 2;
    p.VerifyType = 1;
    p.AutoPerformsErase = 1;
    p.AutoPerformsProgram = 1;
    p.AutoPerformsVerify = 1;
    p.AutoPerformsSoftUnlock = 1;
    p.SNInc = 1;
    return p;
}

void PROJECT_SetHooks(ProjectHooks hooks)
{
    std::lock_guard lock(gLock);
    gHooks = std::move(hooks);
}

bool PROJECT_IsOpen()
{
    return PRJDOC_IsOpen();
}

bool PROJECT_IsNamed()
{
    return PRJDOC_IsOpen() && PRJDOC_GetPath() != nullptr;
}

bool PROJECT_IsModified()
{
    return PRJDOC_IsOpen() && gModified != 0;
}

std::string PROJECT_GetName()
{
    if (!PRJDOC_IsOpen()) {
        return {};
    }
    const char* path = PRJDOC_GetPath();
    return path ? path : PROJECT_UNNAMED;
}

bool PROJECT_Require()
{
    if (PRJDOC_IsOpen()) {
        return true;
    }
    MSG_Error(nullptr, "No project file opened.");
    return false;
}

int PROJECT_New(const char* path)
{
    if (PRJDOC_IsOpen()) {
        // Closing first saves a named project that has unsaved changes.
        PROJECT_Close();
    }
    LOG_BeginOp(path ? "Creating new project file [" + std::string(path) + "] ..."
                     : std::string("Creating new project ..."));
    if (PRJDOC_New(path) != 0) {
        LOG_EndOp("Failed");
        return -1;
    }
    if (path) {
        AddRecentProject(path);
    }
    OpenWindow();
    LOG_EndOp("New project created successfully");
    Clear();
    StoreAll(NewRecords());
    // Counts the fresh project as modified, so Save writes it instead of returning early.
    MarkModified();
    return 0;
}

int PROJECT_Open(const char* path)
{
    char chosen[PATH_MAX_CHARS] = {};
    if (!path) {
        // The dialog opens on a *.solvane pattern in the remembered project folder, and the folder
        // of the chosen file is stored as the new remembered folder.
        std::snprintf(chosen, sizeof chosen, "%s*.solvane", GetProjectFilesPath().c_str());
        FILEDLG_SetType(1);
        if (!FILEDLG_Open(chosen, sizeof chosen, "Open project", kProjectTypes, nullptr, FILEDLG_MUSTEXIST)) {
            return -1;
        }
        SetProjectFilesFolderOf(chosen);
        path = chosen;
    }
    const std::string file = path;
    if (PRJDOC_IsOpen()) {
        PROJECT_Close();
    }
    LOG_BeginOp("Opening project file [" + file + "] ...");
    if (PRJDOC_Open(file.c_str()) != 0) {
        LOG_EndOp("Failed");
        return -1;
    }
    AddRecentProject(file);
    OpenWindow();
    LOG_EndOp("Project opened successfully");
    Clear();
    // Clear zeroed the modification count and StoreAll does not count changes, so an opened
    // project starts unmodified.
    StoreAll(PROJECTFILE_Read());
    Changed();
    return 0;
}

int PROJECT_Save()
{
    if (!PROJECT_Require()) {
        return -1;
    }
    // Nothing is written when the project is unmodified. An unnamed project goes through the Save
    // As dialog.
    if (gModified == 0) {
        return 0;
    }
    if (!PROJECT_IsNamed()) {
        return PROJECT_SaveAs(nullptr);
    }
    return WriteAndSave(nullptr, PROJECT_GetName());
}

int PROJECT_SaveAs(const char* path)
{
    if (!PROJECT_Require()) {
        return -1;
    }
    char chosen[PATH_MAX_CHARS] = {};
    if (!path) {
        if (PROJECT_IsNamed()) {
            // The dialog is seeded with the current path, or with the pattern in the project
            // folder for an unnamed project. Unlike PROJECT_Save, this writes even when nothing
            // has changed.
            std::snprintf(chosen, sizeof chosen, "%s", PRJDOC_GetPath());
        } else {
            std::snprintf(chosen, sizeof chosen, "%s*.solvane", GetProjectFilesPath().c_str());
        }
        FILEDLG_SetType(1);
        if (!FILEDLG_Save(chosen, sizeof chosen, "Save project as", {{"Solvane project file (*.solvane)", "*.solvane"}},
                          nullptr)) {
            return -1;
        }
        SetProjectFilesFolderOf(chosen);
        path = chosen;
    }
    const std::string file = path;
    if (WriteAndSave(file.c_str(), file) != 0) {
        return -1;
    }
    AddRecentProject(file);
    Changed();
    return 0;
}

int PROJECT_Close()
{
    if (!PROJECT_Require()) {
        return -1;
    }
    // Only a named project is saved here, and closing continues whatever PROJECT_Save returns.
    // Changes to an unnamed project are dropped.
    if (PROJECT_IsNamed() && gModified != 0) {
        PROJECT_Save();
    }
    LOG_BeginOp("Close project");
    PRJDOC_Close();
    Clear();
    LOG_EndOp("Project closed");
    Changed();
    return 0;
}

ProjectGeneral PROJECT_GetGeneral()
{
    std::lock_guard lock(gLock);
    return gRecords.general;
}

void PROJECT_SetGeneral(const ProjectGeneral& general)
{
    std::lock_guard lock(gLock);
    if (Store(gRecords.general, general))
        MarkModified();
}

ProjectConnection PROJECT_GetConnection()
{
    std::lock_guard lock(gLock);
    return gRecords.connection;
}

void PROJECT_SetConnection(const ProjectConnection& connection)
{
    std::lock_guard lock(gLock);
    if (Store(gRecords.connection, connection))
        MarkModified();
}

ProjectCPU PROJECT_GetCPU()
{
    std::lock_guard lock(gLock);
    return gRecords.cpu;
}

void PROJECT_SetCPU(const ProjectCPU& cpu)
{
    std::lock_guard lock(gLock);
    if (Store(gRecords.cpu, cpu))
        MarkModified();
}

ProjectFlash PROJECT_GetFlash()
{
    std::lock_guard lock(gLock);
    if (!PRJDOC_IsOpen()) {
        ProjectFlash closed;
        // With no project open, the caller gets a default record whose DeviceIndex is -1.
        closed.DeviceIndex = -1;
        return closed;
    }
    return gRecords.flash;
}

void PROJECT_SetFlash(const ProjectFlash& flash)
{
    StoreFlash(flash, true);
}

ProjectProduction PROJECT_GetProduction()
{
    std::lock_guard lock(gLock);
    return gRecords.production;
}

void PROJECT_SetProduction(const ProjectProduction& production)
{
    std::lock_guard lock(gLock);
    if (Store(gRecords.production, production))
        MarkModified();
}

void PROJECT_SetDataFile(const char* path, uint32_t startAddress)
{
    std::lock_guard lock(gLock);
    if (!PRJDOC_IsOpen() || !path) {
        return;
    }
    ProjectGeneral& general = gRecords.general;
    // The start address is stored before the path length check, so it changes even when the path
    // is rejected.
    if (general.DataFileSAddr != startAddress) {
        general.DataFileSAddr = startAddress;
        MarkModified();
    }
    // The longest accepted path has PROJECT_PATH_SIZE - 1 characters.
    if (std::strlen(path) >= PROJECT_PATH_SIZE) {
        MSG_Error(nullptr, "Too large file name.");
        return;
    }
    // The comparison ignores letter case, so a path that differs only in case is neither stored
    // nor added to the recent list.
    if (!EqualNoCase(general.CurrentFile, path)) {
        general.CurrentFile = path;
        RECENT_Add(RECENT_DATA_FILES, path);
        MarkModified();
    }
}

InitStep PROJECT_GetInitStep(int i)
{
    std::lock_guard lock(gLock);
    // Indices outside the array or past NumInitSteps give an empty step.
    if (i < 0 || i >= PROJECT_MAX_INIT_STEPS || static_cast<uint32_t>(i) >= gRecords.cpu.NumInitSteps) {
        return {};
    }
    return gRecords.cpu.aInitStep[static_cast<size_t>(i)];
}

bool PROJECT_IsSectorSelected(int i)
{
    return FlashBank(PROJECT_GetFlash(), {}).isSelected(i);
}
