/*
 * Loads, merges, saves and edits the memory image behind a data window, and parses the
 * command-line arguments for these commands. Each DATA_Cmd function takes the parsed arguments as
 * `given`, or asks through dialogs when there are none, and then calls DATA_Open, DATA_Merge or
 * DATA_Save, or edits the image directly. Those three pick a reader or writer from the file
 * extension through kindOf, wrap the work in LOG_BeginOp/LOG_EndOp, and report errors through
 * reportFailure. One shared DataState keeps the last addresses, ranges and offset, which become
 * the defaults of the next dialog until DATA_ResetState clears them.
 */
#include "commands/DataCommands.h"

#include "StatusProgress.h"
#include "datafile/DataFormats.h"
#include "frame/Cursor.h"
#include "frame/Log.h"
#include "frame/Msg.h"
#include "frame/RecentFiles.h"
#include "frame/Status.h"
#include "frame/ValueDialog.h"
#include "operations/FlashOperations.h"
#include "platform/FileDialog.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "project/FlashBank.h"
#include "project/GlobalSettings.h"
#include "project/Project.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace {

// Values remembered for the program's lifetime.
struct DataState {
    // Start address for binary opens. readByKind fills it, and DATA_Open records it with the
    // project for every opened file, whatever its kind.
    uint32_t openAddress = 0;
    // Kept apart from openAddress so a merge's start address does not change the default offered
    // when opening.
    uint32_t mergeAddress = 0;
    // Updated only by binary and C-array saves; its start is what DATA_Save records with the
    // project.
    AddressRange saveRange{};
    // Default for the delete dialog, and the range used when the command line gives none.
    AddressRange deleteRange{};
    // Updated only from the dialog; offsets given on the command line are not stored here.
    int64_t relocateOffset = 0;
};

// A function-local static, built on first use and shared by every command in this file.
DataState& state()
{
    static DataState s;
    return s;
}

// CArray can only be written, because readByKind sends it to its error branch. Project is handled
// only by DATA_Open.
enum class FileKind { Srec, Hex, Binary, Elf, CArray, Project, Unsupported };

// The extension keeps its dot and its original case, which is why kindOf lowercases it and the
// error text shows it as typed.
std::string extensionOf(const std::string& path)
{
    char extension[PATH_MAX_CHARS] = {};
    PATH_Extension(path.c_str(), extension, sizeof extension);
    return extension;
}

// The comparison ignores case, so "IMAGE.HEX" is Hex. A missing or unknown extension gives
// Unsupported.
FileKind kindOf(const std::string& path)
{
    std::string ext = extensionOf(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".mot" || ext == ".srec" || ext == ".s19" || ext == ".s")
        return FileKind::Srec;
    if (ext == ".hex")
        return FileKind::Hex;
    if (ext == ".bin" || ext == ".raw")
        return FileKind::Binary;
    if (ext == ".elf" || ext == ".axf" || ext == ".out")
        return FileKind::Elf;
    if (ext == ".c")
        return FileKind::CArray;
    if (ext == ".solvane")
        return FileKind::Project;
    return FileKind::Unsupported;
}

// For "notes.txt" this gives "Unsupported file type (*.txt)".
std::string unsupportedText(const std::string& path)
{
    return "Unsupported file type (*" + extensionOf(path) + ")";
}

// Positive so it cannot be confused with 0 for success or with the negative results of the
// readers.
constexpr int kCancelled = 1;

// Reads path into image by its type. 0, a negative reader result with its
// text, or kCancelled when the start address dialog was cancelled.
int readByKind(memarea& image, const std::string& path, std::optional<uint32_t> startAddress,
               uint32_t& rememberedAddress, std::string& errorText)
{
    // Lives until the reader returns, so each reader's progress callback stays valid for the whole
    // read.
    StatusProgress status(StatusProgress::Kind::Opening);
    switch (kindOf(path)) {
    case FileKind::Srec: return SREC_Read(image, path, errorText, status.callback());
    case FileKind::Hex: return HEX_Read(image, path, errorText, status.callback());
    case FileKind::Elf: return ELF_Read(image, path, errorText, status.callback());
    case FileKind::Binary:
        // Binary files carry no addresses. A given address is stored as the new default; otherwise
        // the dialog opens on the remembered value and writes the user's entry back into it.
        if (startAddress) {
            rememberedAddress = *startAddress;
        } else if (ADDRESS_Dialog(std::nullopt, " Enter start address", rememberedAddress, nullptr) != 0) {
            return kCancelled;
        }
        return BIN_Read(image, path, rememberedAddress, errorText, status.callback());
    // CArray and Project also end here, so the caller gets -1 together with the unsupported-type
    // text.
    default: errorText = unsupportedText(path); return -1;
    }
}

// The end of a failed file command: one error box, the log line, the status.
void reportFailure(const std::string& errorText, const char* defaultText, const char* logText)
{
    // Readers and writers may fail without text, so the caller's default message stands in.
    MSG_Error(nullptr, errorText.empty() ? defaultText : errorText);
    LOG_EndOp(logText);
    STATUS_SetText(logText, 0);
}

struct Figures {
    uint32_t bytes;
    uint32_t ranges;
};

Figures figuresOf(memarea& image)
{
    return {MEMAREA_GetNumBytes(image), MEMAREA_GetNumRanges(image)};
}

// Chooses the noun ending for the log. A count of 1 gives "1 range"; 0 or 2 give "ranges".
const char* plural(uint32_t count)
{
    return count == 1 ? "" : "s";
}

// ---------------------------------------------------------------------------
// Dialogs

const std::vector<FileType>& openTypes()
{
    // Lists only readable formats, and ELF files only through their own entry or "All files".
    // Whatever is picked is still sorted by kindOf.
    static const std::vector<FileType> types = {
        {"Data files (*.mot, *.srec, *.s19, *.s, *.hex, *.bin, *.raw)", "*.mot;*.srec;*.s19;*.s;*.hex;*.bin;*.raw"},
        {"Motorola S files (*.mot, *.srec, *.s19, *.s)", "*.mot;*.srec;*.s19;*.s"},
        {"Intel Hex files (*.hex)", "*.hex"},
        {"Binary files (*.bin, *.raw)", "*.bin;*.raw"},
        {"ELF executables (*.elf, *.axf, *.out)", "*.elf;*.axf;*.out"},
        {"All files (*.*)", "*.*"},
    };
    return types;
}

const std::vector<FileType>& saveTypes()
{
    // Only the formats DATA_Save can write, one entry per extension, so the chosen filter fixes
    // the extension.
    static const std::vector<FileType> types = {
        {"Motorola S file (*.mot)", "*.mot"}, {"Motorola S file (*.srec)", "*.srec"},
        {"Motorola S file (*.s19)", "*.s19"}, {"Motorola S file (*.s)", "*.s"},
        {"Intel Hex file (*.hex)", "*.hex"},  {"Binary file (*.bin)", "*.bin"},
        {"Binary file (*.raw)", "*.raw"},     {"C file (*.c)", "*.c"},
    };
    return types;
}

// Asks for an existing data file; empty after Cancel.
std::string askDataFile(const char* title)
{
    // The dialog starts in the data folder with a "*.*" name pattern.
    std::array<char, PATH_MAX_CHARS> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%s*.*", DATA_DialogFolder().c_str());
    FILEDLG_SetType(1);
    if (!FILEDLG_Open(buffer.data(), buffer.size(), title, openTypes(), MSG_GetMainWindow(), FILEDLG_MUSTEXIST)) {
        return {};
    }
    // The chosen file's folder is recorded, so the next data dialog can start there.
    SetDataFilesFolderOf(buffer.data());
    return buffer.data();
}

// Binary and C-array output carries no addresses, so these writers need an explicit start and end
// address.
bool needsRange(const std::string& path)
{
    const FileKind kind = kindOf(path);
    return kind == FileKind::Binary || kind == FileKind::CArray;
}

}  // namespace

// Uses the program folder when no data-files folder is set.
std::string DATA_DialogFolder()
{
    std::string folder = GetDataFilesPath();
    if (folder.empty()) {
        char programFolder[PATH_MAX_CHARS] = {};
        PATH_ProgramFolder(programFolder, sizeof programFolder);
        folder = programFolder;
    }
    return folder;
}

void DATA_ResetState()
{
    state() = DataState{};
}

// The CRC covers the bank's ranges of the open project. Without a project it is 0, and the log
// then shows 0x00000000.
uint32_t DATA_ImageCrc(memarea& image)
{
    return PROJECT_IsOpen() ? FLASHOP_ImageCrc(image, BANK_Get().ranges(true)) : 0;
}

// An empty path, as after Cancel, returns an empty result without logging anything.
OpenedDataFile DATA_Open(const std::string& path, std::optional<uint32_t> startAddress)
{
    if (path.empty()) {
        return {};
    }
    if (kindOf(path) == FileKind::Project) {
        PROJECT_Open(path.c_str());
        // No image: the result only names the project and marks that a project was opened in place
        // of a data file.
        return {nullptr, path, true};
    }
    MemAreaPtr image = MEMAREA_Create();
    if (!image) {
        MSG_ReportError("Could not create memarea.");
        return {};
    }
    LOG_BeginOp(TEXT_Printf("Opening data file [%s] ...", path.c_str()));
    std::string error;
    const int result = readByKind(*image, path, startAddress, state().openAddress, error);
    // Cancel closes the log operation but shows no error box.
    if (result == kCancelled) {
        LOG_EndOp("Failed to open data file");
        return {};
    }
    if (result != 0) {
        // The partly read image is dropped before the error box appears.
        image.reset();
        reportFailure(error, "Failed to open data file.", "Failed to open data file");
        return {};
    }
    PROJECT_SetDataFile(path.c_str(), state().openAddress);
    const Figures f = figuresOf(*image);
    LOG_EndOp(TEXT_Printf("Data file opened successfully (%u bytes, %u range%s, CRC = 0x%.8X)", f.bytes, f.ranges,
                          plural(f.ranges), DATA_ImageCrc(*image)));
    STATUS_SetText("Ready", 0);
    // The caller takes ownership of the image.
    return {std::move(image), path};
}

OpenedDataFile DATA_OpenProjectDataFile(const std::string& path, uint32_t startAddress)
{
    // Set before opening so that PROJECT_SetDataFile records the project's address even for file
    // kinds that do not use it.
    state().openAddress = startAddress;
    return DATA_Open(path, startAddress);
}

// Returns 0 on success and -1 on every failure, including Cancel and a missing image.
int DATA_Merge(DataDocument& document, const std::string& path, std::optional<uint32_t> startAddress)
{
    if (!document.image || path.empty()) {
        return -1;
    }
    MemAreaPtr merged = MEMAREA_Create();
    if (!merged) {
        MSG_ReportError("Could not create memarea.");
        return -1;
    }
    LOG_BeginOp(TEXT_Printf("Merging data file [%s] ...", path.c_str()));
    std::string error;
    // The file is read into its own image first, so a read error leaves the document unchanged.
    int result = readByKind(*merged, path, startAddress, state().mergeAddress, error);
    if (result == kCancelled) {
        LOG_EndOp("Failed to merge data file");
        return -1;
    }
    // A failing MEMAREA_Merge adds no text here, so the box shows any text the reader left, or the
    // default.
    if (result == 0 && MEMAREA_Merge(*document.image, *merged) != 0) {
        result = -1;
    }
    if (result != 0) {
        reportFailure(error, "Failed to merge data file.", "Failed to merge data file");
        return -1;
    }
    // The figures and the CRC describe the combined image, not the merged file alone.
    const Figures f = figuresOf(*document.image);
    LOG_EndOp(TEXT_Printf("Data file merged successfully (%u bytes, %u range%s, CRC = 0x%.8X)", f.bytes, f.ranges,
                          plural(f.ranges), DATA_ImageCrc(*document.image)));
    STATUS_SetText("Ready", 0);
    return 0;
}

// Returns 0 on success and -1 on failure or Cancel. Only binary and C-array output uses the range.
int DATA_Save(DataDocument& document, const std::string& path, std::optional<AddressRange> range)
{
    if (!document.image || path.empty()) {
        return -1;
    }
    memarea& image = *document.image;
    LOG_BeginOp(TEXT_Printf("Saving data file [%s] ...", path.c_str()));
    const FileKind kind = kindOf(path);
    if (kind == FileKind::Binary || kind == FileKind::CArray) {
        if (!range) {
            // Offers the image's whole span, from its first to its last address, and limits the
            // entry to that span.
            AddressRange asked{MEMAREA_GetFirstAddr(image), MEMAREA_GetLastAddr(image)};
            if (ADDRESS_Dialog(AddressLimits{asked.start, asked.end}, " Enter address range", asked.start, &asked.end)
                != 0) {
                LOG_EndOp("Failed to save data file");
                return -1;
            }
            // From here on a binary or C-array save always has a range, which the write cases
            // below rely on.
            range = asked;
        }
        state().saveRange = *range;
    }
    StatusProgress status(StatusProgress::Kind::Saving);
    std::string error;
    int result = -1;
    // The wait cursor is restored before any error box appears.
    CURSOR_Wait();
    switch (kind) {
    case FileKind::Srec: result = SREC_Write(image, path, error, status.callback()); break;
    case FileKind::Hex: result = HEX_Write(image, path, error, status.callback()); break;
    case FileKind::Binary: result = BIN_Write(image, path, range->start, range->end, error, status.callback()); break;
    case FileKind::CArray:
        result = CARRAY_Write(image, path, range->start, range->end, error, status.callback());
        break;
    // result stays -1, so unsupported types go through the normal failure path.
    default: error = unsupportedText(path); break;
    }
    CURSOR_Restore();
    if (result != 0) {
        reportFailure(error, "Failed to save data file.", "Failed to save data file");
        return -1;
    }
    // The document is renamed only after a successful write, and its title is cleared.
    document.fileName = path;
    document.title.clear();
    PROJECT_SetDataFile(path.c_str(), state().saveRange.start);
    const Figures f = figuresOf(image);
    LOG_EndOp(TEXT_Printf("Data file saved successfully (%u bytes, %u range%s)", f.bytes, f.ranges, plural(f.ranges)));
    STATUS_SetText("Ready", 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Menu commands

OpenedDataFile DATA_CmdOpen(const GivenArguments& given)
{
    // After Cancel askDataFile returns an empty path, and DATA_Open turns that into an empty
    // result.
    if (!given) {
        return DATA_Open(askDataFile("Open data file"), std::nullopt);
    }
    return DATA_Open(given->path, given->address);
}

OpenedDataFile DATA_CmdOpenRecent(int index)
{
    return DATA_Open(RECENT_Get(RECENT_DATA_FILES, index), std::nullopt);
}

void DATA_CmdMerge(DataDocument& document, const GivenArguments& given)
{
    if (!given) {
        // The result is not used because DATA_Merge has already reported any failure.
        DATA_Merge(document, askDataFile("Merge data file"), std::nullopt);
        return;
    }
    DATA_Merge(document, given->path, given->address);
}

void DATA_CmdSaveAs(DataDocument& document, const GivenArguments& given)
{
    if (!given) {
        std::array<char, PATH_MAX_CHARS> buffer{};
        // The save dialog opens on the current file name.
        std::snprintf(buffer.data(), buffer.size(), "%s", document.fileName.c_str());
        if (FILEDLG_Save(buffer.data(), buffer.size(), "Save data file as", saveTypes(), MSG_GetMainWindow())) {
            DATA_Save(document, buffer.data(), std::nullopt);
        }
        return;
    }
    DATA_Save(document, given->path, given->range);
}

void DATA_CmdSave(DataDocument& document, const GivenArguments& given)
{
    // A document without a name goes through Save As, with any command-line arguments passed on.
    if (document.fileName.empty()) {
        DATA_CmdSaveAs(document, given);
        return;
    }
    // Without a command-line range, binary and C-array files ask for one again.
    DATA_Save(document, document.fileName, given ? given->range : std::nullopt);
}

void DATA_CmdRelocate(DataDocument& document, const GivenArguments& given)
{
    if (!document.image) {
        return;
    }
    int64_t offset = 0;
    if (given) {
        offset = given->offset;
    } else {
        // A hexadecimal field limited to ±0x7FFFFFFF, opened on the last offset entered.
        std::array<ValueField, 1> fields{{{16, -0x7FFFFFFF, 0x7FFFFFFF, "&Offset (hex)", state().relocateOffset}}};
        if (VALUE_Dialog(MSG_GetMainWindow(), " Enter offset", fields) != 0) {
            return;
        }
        offset = state().relocateOffset = fields[0].value;
    }
    if (offset != 0) {
        // Negative offsets wrap modulo 2^32, so -0x100 becomes 0xFFFFFF00. A zero offset skips the
        // call.
        MEMAREA_Relocate(*document.image, static_cast<uint32_t>(offset));
    }
}

void DATA_CmdDeleteRange(DataDocument& document, const GivenArguments& given)
{
    if (!document.image) {
        return;
    }
    AddressRange range = state().deleteRange;
    if (given) {
        // A command line without a range reuses the remembered one.
        range = given->range.value_or(range);
    } else if (ADDRESS_Dialog(std::nullopt, " Enter address range", range.start, &range.end) != 0) {
        return;
    }
    // Both the command-line range and the dialog range become the next default.
    state().deleteRange = range;
    MEMAREA_DeleteRange(*document.image, range.start, range.end);
}

void DATA_CmdEliminateBlank(DataDocument& document)
{
    if (!document.image) {
        return;
    }
    memarea& image = *document.image;
    LOG_BeginOp("Eliminating blank areas ...");
    Figures f = figuresOf(image);
    // Unlike the load and save logs, these lines always use the plural "ranges".
    LOG_Out(TEXT_Printf("%u bytes (%u ranges) before eliminate operation", f.bytes, f.ranges));
    StatusProgress status(StatusProgress::Kind::Eliminating);
    MEMAREA_EliminateBlank(image, 64, 2, 2, status.callback());
    f = figuresOf(image);
    LOG_Out(TEXT_Printf("%u bytes (%u ranges) after eliminate operation", f.bytes, f.ranges));
    LOG_EndOp("Blank areas eliminated successfully");
    STATUS_SetText("Ready", 0);
}

// ---------------------------------------------------------------------------
// Command-line syntax

std::optional<CommandArguments> DATA_ReadFileArguments()
{
    CommandArguments arguments;
    const auto path = ARGS_ReadFileName();
    if (!path) {
        return std::nullopt;
    }
    arguments.path = *path;
    // Only binary files take a separator and a hexadecimal start address after the name. Each
    // missing part makes the whole parse fail.
    if (kindOf(arguments.path) == FileKind::Binary) {
        if (!ARGS_ReadSeparator() || !(arguments.address = ARGS_ReadHexValue())) {
            return std::nullopt;
        }
    }
    return arguments;
}

std::optional<CommandArguments> DATA_ReadSaveAsArguments()
{
    CommandArguments arguments;
    const auto path = ARGS_ReadFileName();
    if (!path) {
        return std::nullopt;
    }
    arguments.path = *path;
    // Binary and C-array targets also need a separator followed by a range.
    if (needsRange(arguments.path)) {
        if (!ARGS_ReadSeparator() || !(arguments.range = ARGS_ReadRange())) {
            return std::nullopt;
        }
    }
    return arguments;
}

std::optional<CommandArguments> DATA_ReadSaveArguments(const DataDocument& document)
{
    if (document.fileName.empty()) {
        return DATA_ReadSaveAsArguments();
    }
    CommandArguments arguments;
    // The name is already known, so only the range is read, with no path and no separator.
    if (needsRange(document.fileName) && !(arguments.range = ARGS_ReadRange())) {
        return std::nullopt;
    }
    return arguments;
}

std::optional<CommandArguments> DATA_ReadOffsetArgument()
{
    const auto offset = ARGS_ReadHexValue();
    if (!offset) {
        return std::nullopt;
    }
    CommandArguments arguments;
    // Values with the top bit set become negative, so FFFFFF00 gives -256.
    arguments.offset = static_cast<int32_t>(*offset);
    return arguments;
}

std::optional<CommandArguments> DATA_ReadRangeArguments()
{
    CommandArguments arguments;
    if (!(arguments.range = ARGS_ReadRange())) {
        return std::nullopt;
    }
    return arguments;
}
