/*
 * Loads a device list file as one logged operation. The file is read whole into memory, and its
 * text is passed to a caller-supplied parser whose returned count goes into the success message.
 * With no path given, the list is taken from ETC/Solvane under the program folder. The status text
 * and the log show both the start and the final outcome.
 */
#include "ListFile.h"

#include "frame/Log.h"
#include "frame/Status.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "project/FileErrorText.h"

#include <cstdlib>
#include <memory>

namespace devlist {

std::string DefaultListPath(std::string_view fileName)
{
    char folder[PATH_MAX_CHARS];
    PATH_ProgramFolder(folder, sizeof folder);
    return std::string(folder) + "ETC/Solvane/" + std::string(fileName);
}

struct FreeDeleter {
    void operator()(char* block) const { std::free(block); }
};

// The whole file, or an error text.
static bool ReadWhole(const std::string& path, std::string& text, std::string& reason)
{
    const FileHandle file = FILE_Open(path.c_str(), FILE_READ | FILE_SHARE_READ);
    if (file == FILE_INVALID) {
        // A list is only read: a read-only file is no reason to fail.
        const FileError error = FILE_LastError();
        reason = FileErrorText(error == FileError::ReadOnly ? FileError::AccessDenied : error);
        return false;
    }
    const int64_t size = FILE_Size(file);
    // A plain allocation: a list that does not fit is reported with the
    // list's own message, not with the allocator's box.
    std::unique_ptr<char, FreeDeleter> buffer(
        size < 0 ? nullptr : static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1)));
    // A negative size from FILE_Size also ends up here. One byte more than the size is allocated,
    // so an empty file still gets a non-null block even where malloc(0) returns null.
    if (!buffer) {
        FILE_Close(file);
        reason = "Unable to create file buffer!";
        return false;
    }
    const int64_t read = FILE_Read(file, buffer.get(), static_cast<size_t>(size));
    FILE_Close(file);
    // A short read fails the whole load. The text assigned below is exactly size bytes long, and
    // the extra byte stays unused.
    if (read < size) {
        reason = "Failed to read data!";
        return false;
    }
    text.assign(buffer.get(), static_cast<size_t>(size));
    return true;
}

int LoadListFile(const ListKind& kind, const char* path, const std::function<int(std::string_view)>& parse)
{
    // A null path selects the default list location.
    const std::string file = path ? std::string(path) : DefaultListPath(kind.fileName);
    const std::string word(kind.word);
    const std::string begin = "Reading " + word + " device list [" + file + "] ...";
    LOG_BeginOp(begin);
    STATUS_SetText(begin, 0);

    std::string text;
    std::string reason;
    std::string final;
    if (ReadWhole(file, text, reason)) {
        const int count = parse(text);
        final = "List of " + word + " devices read successfully (" + std::to_string(count) + " Devices)";
    } else {
        final = "Could not open " + word + " device list [" + file + "]\n" + reason;
        LOG_Error(final);
    }
    // Taken from the log, so an error the parser logs also yields -1 even though the success
    // message is shown.
    const bool failed = LOG_HasError();
    STATUS_SetText(final, 0);
    LOG_EndOp(final);
    return failed ? -1 : 0;
}

}  // namespace devlist
