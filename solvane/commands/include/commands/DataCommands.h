// The user-level commands on data files: open, merge, save, save as,
// relocate, delete range and eliminate blank areas. Each reports its outcome
// in the log and, for files, in one message box; with arguments from the
// command line it asks nothing.
//
// The windows own the memory views: the dispatcher passes the data window in
// as a DataDocument, shows an opened image in a new view, and gives the view
// the document back after a command. An opened or saved file becomes the data
// file of the open project.
#pragma once

#include "commands/Arguments.h"
#include "datafile/MemArea.h"

#include <cstdint>
#include <optional>
#include <string>

// The data window as the commands see it.
struct DataDocument {
    memarea* image = nullptr;  // owned by the view
    std::string fileName;      // the file it was read from or last saved to
    std::string title;         // e.g. of generated data; a save removes it
};

// An image read from a file, for a new memory view; image is null after a
// failure or a cancel, and when the path named a project, which has then
// been opened in its place (projectOpened).
struct OpenedDataFile {
    MemAreaPtr image;
    std::string path;
    bool projectOpened = false;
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

// CRC32 over the open project's selected sectors (absent bytes count as
// 0xFF); 0 without a project.
uint32_t DATA_ImageCrc(memarea& image);

// The menu commands: with arguments from the command line, or asking with
// their dialogs.
OpenedDataFile DATA_CmdOpen(const GivenArguments& given);
OpenedDataFile DATA_CmdOpenRecent(int index);
void DATA_CmdMerge(DataDocument& document, const GivenArguments& given);
void DATA_CmdSave(DataDocument& document, const GivenArguments& given);
void DATA_CmdSaveAs(DataDocument& document, const GivenArguments& given);
void DATA_CmdRelocate(DataDocument& document, const GivenArguments& given);
void DATA_CmdDeleteRange(DataDocument& document, const GivenArguments& given);
void DATA_CmdEliminateBlank(DataDocument& document);

// The command-line syntax of the commands, read from the running command;
// nothing after an error (reported).
// <FILENAME>[,<SADDR>]: open and merge; the address belongs to a binary file.
std::optional<CommandArguments> DATA_ReadFileArguments();
// <FILENAME>[,<SADDR>,<EADDR>]: save as; the range belongs to a binary or C file.
std::optional<CommandArguments> DATA_ReadSaveAsArguments();
// [<SADDR>,<EADDR>]: save the document, the range when it is a binary or C
// file; a document without a file name is saved as, with those arguments.
std::optional<CommandArguments> DATA_ReadSaveArguments(const DataDocument& document);
// <OFFSET>: relocate.
std::optional<CommandArguments> DATA_ReadOffsetArgument();
// <SADDR>,<EADDR>: delete range.
std::optional<CommandArguments> DATA_ReadRangeArguments();

// The folder the data file dialogs start in: DataFiles, or the program folder.
std::string DATA_DialogFolder();

// Forgets the remembered addresses (tests).
void DATA_ResetState();
