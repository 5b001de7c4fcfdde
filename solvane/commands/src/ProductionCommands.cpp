/*
 * Saves the emulator's configuration file and data file. Both go through saveAs, which gets a path
 * from the command line or a save dialog, runs the save callable and logs the outcome. Download
 * saves both with null paths, and saves the data file only after the configuration succeeded.
 */
#include "commands/ProductionCommands.h"

#include "commands/DataCommands.h"
#include "frame/Log.h"
#include "frame/Msg.h"
#include "platform/FileDialog.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "production/Production.h"
#include "project/GlobalSettings.h"

#include <array>
#include <cstdio>

namespace {

// What differs between saving the configuration and the data file.
struct Export {
    const char* dialogTitle;
    FileType type;
    const char* begin;  // "%s": the path
    const char* failed;
    const char* done;
};

// The configuration save; PROD_SaveConfig writes it.
const Export kConfig{"Save configuration file",
                     {"Configuration file (*.cfg)", "*.cfg"},
                     "Saving config file [%s] ...",
                     "ERROR: Failed to save config file",
                     "Config file saved successfully"};
const Export kData{"Save data file",
                   {"Data file (*.dat)", "*.dat"},
                   "Saving data file [%s] ...",
                   "ERROR: Failed to save data file",
                   "Data file saved successfully"};

// The file name from the command line, or asked in the folder of the data
// files (which then becomes the chosen one); nothing after Cancel.
std::optional<std::string> fileName(const Export& kind, const GivenArguments& given)
{
    // A command-line path is used as given, and the data-files folder is left unchanged.
    if (given)
        return given->path;
    std::array<char, PATH_MAX_CHARS> buffer{};
    // The dialog starts in the data folder with the type's pattern as its name, for example
    // "*.cfg".
    std::snprintf(buffer.data(), buffer.size(), "%s%s", DATA_DialogFolder().c_str(), kind.type.patterns.c_str());
    FILEDLG_SetType(1);
    if (!FILEDLG_Save(buffer.data(), buffer.size(), kind.dialogTitle, {kind.type}, MSG_GetMainWindow()))
        return std::nullopt;
    SetDataFilesFolderOf(buffer.data());
    return std::string(buffer.data());
}

// save returns 0 on success. On failure only the failed text ends the operation; on success
// LOG_Done and then LOG_Finish run.
template <typename Save>
void saveAs(const Export& kind, const GivenArguments& given, Save save)
{
    const std::optional<std::string> path = fileName(kind, given);
    if (!path)
        return;
    LOG_BeginOp(TEXT_Printf(kind.begin, path->c_str()));
    if (save(path->c_str()) != 0) {
        LOG_EndOp(kind.failed);
        return;
    }
    LOG_Done(kind.done);
    LOG_Finish();
}

}  // namespace

void PROD_CmdSaveConfig(const GivenArguments& given)
{
    saveAs(kConfig, given, PROD_SaveConfig);
}

void PROD_CmdSaveData(memarea* image, const GivenArguments& given)
{
    // The lambda binds the image, so the data save fits the same one-argument form as the
    // configuration save.
    saveAs(kData, given, [image](const char* path) { return PROD_SaveData(image, path); });
}

void PROD_CmdDownload(memarea* image)
{
    LOG_BeginOp("Downloading files to emulator...");
    // The data file is written only after the configuration succeeded, and LOG_Finish runs in both
    // cases.
    if (PROD_SaveConfig(nullptr) == 0)
        PROD_SaveData(image, nullptr);
    LOG_Finish();
}
