// The user-level commands on data files: open, merge, save, save as,
// relocate, delete range and eliminate blank areas. Each reports its outcome
// in the log and, for files, in one message box; under the command line the
// arguments come from the running command instead of dialogs.
//
// The program frame owns the memory views: it passes the data window in as a
// DataDocument, shows an opened image in a new view, and redraws the view
// after a command. The project reaches the commands through DataHooks, so
// this library does not depend on the project model.
#pragma once

#include "datafile/MemArea.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The data window as the commands see it.
struct DataDocument {
    memarea* image = nullptr;   // owned by the view
    std::string fileName;       // the file it was read from or last saved to
    std::string title;          // e.g. of generated data; a save removes it
};

// An image read from a file, for a new memory view; image is null after a
// failure, a cancel, or when the path named a project.
struct OpenedDataFile {
    MemAreaPtr image;
    std::string path;
};

// An inclusive address range.
struct AddressRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

// Services of the project and the global settings. Empty functions mean: no
// project, no sectors, the program's folder.
struct DataHooks {
    std::function<bool()> projectOpen;
    // Records the data file of the open project (path and its start address).
    std::function<void(const std::string& path, uint32_t startAddress)> setProjectDataFile;
    // The selected sectors of the project's flash bank, ascending.
    std::function<std::vector<AddressRange>()> selectedSectors;
    // Opens a project file named where a data file was expected.
    std::function<void(const std::string& path)> openProject;
    // The data-file folder of the file dialogs, and remembering a chosen file's folder.
    std::function<std::string()> dataFilesFolder;
    std::function<void(const std::string& chosenFile)> rememberDataFilesFolder;
};
void DATA_SetHooks(DataHooks hooks);

// Menu command identifiers.
enum : int {
    DATA_CMD_OPEN = 511,
    DATA_CMD_MERGE = 512,
    DATA_CMD_SAVE = 513,
    DATA_CMD_SAVE_AS = 514,
    DATA_CMD_RELOCATE = 550,
    DATA_CMD_DELETE_RANGE = 551,
    DATA_CMD_ELIMINATE_BLANK = 552,
    DATA_CMD_RECENT_FIRST = 700,   // 700 to 705
};

// Opens path; without a start address a binary file's address is asked.
OpenedDataFile DATA_Open(const std::string& path, std::optional<uint32_t> startAddress);
// Opens the project's data file at start: the project's start address becomes
// the remembered open address whatever the file's type, so that binding the
// file to the project leaves an unchanged project unchanged.
OpenedDataFile DATA_OpenProjectDataFile(const std::string& path, uint32_t startAddress);
// Merges path into the document's image. 0 or -1; the image is unchanged on failure.
int DATA_Merge(DataDocument& document, const std::string& path, std::optional<uint32_t> startAddress);
// Saves the image as path; binary and C files ask for their range when none is given. 0 or -1.
int DATA_Save(DataDocument& document, const std::string& path, std::optional<AddressRange> range);

// CRC32 over the project's selected sectors (absent bytes count as 0xFF); 0 without sectors.
uint32_t DATA_ImageCrc(memarea& image);

// The menu commands, with their dialogs or command-line arguments.
OpenedDataFile DATA_CmdOpen();
OpenedDataFile DATA_CmdOpenRecent(int index);
void DATA_CmdMerge(DataDocument& document);
void DATA_CmdSave(DataDocument& document);
void DATA_CmdSaveAs(DataDocument& document);
void DATA_CmdRelocate(DataDocument& document);
void DATA_CmdDeleteRange(DataDocument& document);
void DATA_CmdEliminateBlank(DataDocument& document);

// Forgets the remembered addresses (tests).
void DATA_ResetState();
