// The program's life around the dispatcher: the start-up sequence that wires
// the layers together, the frame timer's work and the shutdown.
#include "commands/Commands.h"

#include "ShowOpened.h"
#include "flash/CustomRamCode.h"
#include "flash/Dispatch.h"
#include "flash/Identification.h"
#include "flash/RamCode.h"
#include "frame/AppInfo.h"
#include "frame/CmdLine.h"
#include "frame/Log.h"
#include "frame/Msg.h"
#include "frame/RecentFiles.h"
#include "platform/Path.h"
#include "probe/ProbeVersion.h"
#include "project/DeviceLists.h"
#include "project/GlobalSettings.h"
#include "project/Project.h"
#include "settings/Report.h"
#include "target/Target.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace {

// Below this supply voltage the timer disconnects the target.
constexpr int kSupplyVoltageMinMv = 1600;

bool fileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::string settingsFolder()
{
    char folder[PATH_MAX_CHARS];
    PATH_SettingsFolder(folder, sizeof folder);
    return folder;
}

// The data file types that a project opens at start-up.
bool opensAtStartup(const std::string& path)
{
    char buffer[PATH_MAX_CHARS] = {};
    PATH_Extension(path.c_str(), buffer, sizeof buffer);
    std::string extension = buffer;
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    constexpr std::array<std::string_view, 5> kTypes = {".mot", ".srec", ".s19", ".hex", ".bin"};
    return std::ranges::find(kTypes, extension) != kTypes.end();
}

}  // namespace

Commands::Commands(ViewHost& views, bool headless) : views_(views), headless_(headless) {}

Commands::~Commands()
{
    SETTINGS_SetErrorReporter(nullptr);
    SETTINGS_SetWarningReporter(nullptr);
    PROJECT_SetHooks({});
    LOG_SetDisconnectHook(nullptr);
    LOG_SetOperationEndHook(nullptr);
    TARGET_SetHooks({});
}

bool Commands::start()
{
    // Settings and project file errors are the program's boxes: under the
    // command line they take its error path, which stops the queue.
    SETTINGS_SetErrorReporter([](const char* text) { MSG_ReportError(text); });
    SETTINGS_SetWarningReporter([](const char* text) { MSG_Warning(nullptr, text); });
    PROJECT_SetHooks({
        [this] { views_.showWindow(ProgramWindow::Project); },
        [this] { projectChanged(); },
        {},
    });
    projectChanged();
    RECENT_Load(RECENT_DATA_FILES, APP_REGISTRY_ROOT, RECENT_MAX, ID_RECENT_FILE_FIRST);
    RECENT_Load(RECENT_PROJECTS, APP_REGISTRY_ROOT, RECENT_MAX, ID_RECENT_PROJECT_FIRST);

    CMDLINE_Init(APP_TITLE, "SolvaneARM.log", ID_EXIT,
                 [this](uint32_t id, uint32_t) { runQueued(static_cast<int>(id)); });
    CMDLINE_EnableMessageBoxes(false);
    tick();

    views_.showWindow(ProgramWindow::Log);
    views_.showWindow(ProgramWindow::Project);
    LOG_Out("Application log started");
    LOG_Out(std::string(APP_SHORT_NAME) + std::string(APP_BUILD_STAMP));
    LOG_Out(PROBE_LoadVersionLine().value_or("VentrixARM.dll not found in the program folder"));

    if (FLASHLIST_Load() != 0 || MCULIST_Load() != 0)
        return false;
    openStartupProject();
    // A failed operation disconnects the target; the target layer tells the
    // windows when the connection is made or lost.
    LOG_SetDisconnectHook(TARGET_Disconnect);
    // The flash layer answers connect's questions; its RAMCode preparation
    // lasts until the outermost operation ends or the connection goes.
    LOG_SetOperationEndHook(RAMCODE_Release);
    TargetHooks hooks;
    hooks.identifyFlash = [](uint32_t configCode, uint32_t base, int chip) {
        FlashTarget target = FLASH_TargetFromProject();
        target.configCode = configCode;
        target.base = base;
        uint32_t id = 0;
        return FLASH_Identify(target, chip, id) == 0 ? id : 0;
    };
    // Connect reads CFI quietly: no CFI device is no error, detection follows.
    hooks.readCfi = [] {
        FlashTarget target = FLASH_TargetFromProject();
        CfiBuffer cfi{};
        const int result = FLASH_ReadCfi(target, cfi, true);
        return result == FLASH_IDENT_FOUND ? 1 : result == FLASH_IDENT_NONE ? 0 : -1;
    };
    hooks.detectFlash = [] {
        FlashTarget target = FLASH_TargetFromProject();
        return FLASH_DetectFlash(target);
    };
    // The custom RAMCode runs on the project's core: the code of algorithm 0
    // with the project's core kind and byte order.
    hooks.readCustomDescription = [] {
        FlashTarget target = FLASH_TargetFromProject();
        target.configCode = TARGET_ComputeConfigCode();
        CUSTOM_ReadDescription(target);
    };
    hooks.restoreTarget = [] {
        FlashTarget target = FLASH_TargetFromProject();
        FLASH_Restore(target);
    };
    hooks.released = RAMCODE_Release;
    hooks.refreshProjectWindow = [this] { views_.showProjectState(); };
    TARGET_SetHooks(std::move(hooks));
    return true;
}

void Commands::openStartupProject()
{
    const std::string current = GetCurrentProject();
    if (fileExists(current)) {
        PROJECT_Open(current.c_str());
    } else {
        const std::string fallback = settingsFolder() + "Default.solvane";
        if (fileExists(fallback))
            PROJECT_Open(fallback.c_str());
        else if (PROJECT_New(fallback.c_str()) != 0)
            PROJECT_New(nullptr);
    }
    views_.refreshViews();

    const ProjectGeneral general = PROJECT_GetGeneral();
    if (PROJECT_IsOpen() && opensAtStartup(general.CurrentFile) && fileExists(general.CurrentFile))
        showOpened(views_, DATA_OpenProjectDataFile(general.CurrentFile, general.DataFileSAddr));
}

bool Commands::startCommandLine(std::span<const char* const> argv)
{
    commandLineStarted_ = true;
    return CMDLINE_Scan(argv);
}

int Commands::tick()
{
    const int interval = CMDLINE_IsActive() ? COMMANDS_QUEUE_TIMER_MS : COMMANDS_TIMER_MS;
    // Nested event loops (boxes, the progress window) must not run the queue twice.
    if (inTick_)
        return interval;
    inTick_ = true;
    if (CMDLINE_IsActive()) {
        CMDLINE_Step();
    } else {
        watchSupplyVoltage();
        // Without a display nobody could close the program once the queue is done.
        if (headless_ && commandLineStarted_)
            views_.closeProgram();
    }
    inTick_ = false;
    return interval;
}

void Commands::watchSupplyVoltage()
{
    if (!TARGET_IsConnected() || LOG_Depth() != 0)
        return;
    const int millivolts = TARGET_GetSupplyVoltage();
    if (millivolts >= 0 && millivolts < kSupplyVoltageMinMv) {
        LOG_Out("WARNING: Supply voltage too low, disconnecting target!");
        TARGET_Disconnect();
    }
}

void Commands::openDataFile(const std::string& path)
{
    showOpened(views_, DATA_Open(path, std::nullopt));
}

void Commands::projectChanged()
{
    // Without a project there is nothing to stay connected for.
    if (!PROJECT_IsOpen() && TARGET_IsConnected())
        TARGET_Disconnect();
    views_.showProjectState();
}

std::string Commands::caption()
{
    std::string text(APP_CAPTION_BASE);
    if (PROJECT_IsOpen())
        text += " - [" + PROJECT_GetName() + (PROJECT_IsModified() ? " *" : "") + "]";
    return text;
}

void Commands::shutdown()
{
    if (PROJECT_IsOpen())
        PROJECT_Close();
    TARGET_OnProgramExit();
}
