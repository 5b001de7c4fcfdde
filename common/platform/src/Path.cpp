/*
 * Path helpers for the running program on Linux. The program file is read from /proc/self/exe, and
 * its folder can be overridden for the whole process under a mutex. The settings folder is the
 * program folder when a file can be created there, else the per-user folder. Paths split at the
 * last '/' and at the last '.' after it; there is no drive part, so drives come out empty. Results
 * go into caller buffers, either cut to fit (copyCut) or, for extension and base name, dropped
 * unless they fit whole (copyWhole).
 */
#include "platform/Path.h"

#include "UserFolder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::mutex overrideLock;
std::string programFolderOverride;  // guarded by overrideLock

// Copies text cut to size (size 0: nothing).
void copyCut(std::string_view text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    // One byte is kept for the terminator: text "abcdef" with size 4 copies "abc".
    const size_t n = std::min(text.size(), size - 1);
    if (n)
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Copies text only when it fits whole, else leaves an empty text.
void copyWhole(std::string_view text, char* buffer, size_t size)
{
    // Text fits only when strictly shorter than size, leaving room for the terminator; ".txt"
    // needs size 5.
    copyCut(text.size() < size ? text : std::string_view(), buffer, size);
}

std::string programFile()
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink does not terminate the text; a failed call returns -1 and yields an empty path.
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path;
}

std::string programFolder()
{
    {
        std::lock_guard lock(overrideLock);
        if (!programFolderOverride.empty())
            return programFolderOverride;
    }
    std::string folder = programFile();
    // Keeps everything through the last '/'. With no '/', as in an empty path, npos + 1 wraps to 0
    // and the folder is empty.
    folder.resize(folder.find_last_of('/') + 1);
    return folder;
}

// Whether a file can be created in folder: make a uniquely named one, open it
// again for writing, then remove it.
bool canCreateFileIn(const std::string& folder)
{
    // mkstemp replaces the trailing XXXXXX in place, so name then holds the path of the file it
    // created.
    std::string name = folder + "TavrinXXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    ::close(fd);
    const int again = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (again >= 0)
        ::close(again);
    ::unlink(name.c_str());
    return again >= 0;
}

struct Parts {
    std::string_view folder, name, extension;
};

Parts split(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view rest = path.substr(nameStart);
    const size_t dot = rest.find_last_of('.');
    if (dot == std::string_view::npos)
        return {path.substr(0, nameStart), rest, {}};
    // "dir/readme" gives folder "dir/", name "readme" and no extension; "a.b/c.tar.gz" gives
    // folder "a.b/", name "c.tar" and extension ".gz".
    return {path.substr(0, nameStart), rest.substr(0, dot), rest.substr(dot)};
}

}  // namespace

void PATH_ProgramFile(char* buffer, size_t size)
{
    copyCut(programFile(), buffer, size);
}

void PATH_ProgramFolder(char* buffer, size_t size)
{
    copyCut(programFolder(), buffer, size);
}

void PATH_SetProgramFolder(const char* folder)
{
    std::lock_guard lock(overrideLock);
    programFolderOverride = folder ? folder : "";
    // Makes the override end in '/' like the folder taken from the program file; a null or empty
    // folder clears the override.
    if (!programFolderOverride.empty() && programFolderOverride.back() != '/')
        programFolderOverride += '/';
}

void PATH_SettingsFolder(char* buffer, size_t size)
{
    const std::string folder = programFolder();
    copyCut(canCreateFileIn(folder) ? folder : userTavrinFolder(), buffer, size);
}

void PATH_Split(const char* path, char* drive, char* folder, char* name, char* extension)
{
    const Parts parts = split(path ? path : "");
    copyCut({}, drive, PATH_MAX_CHARS);
    copyCut(parts.folder, folder, PATH_MAX_CHARS);
    copyCut(parts.name, name, PATH_MAX_CHARS);
    copyCut(parts.extension, extension, PATH_MAX_CHARS);
}

void PATH_Make(char* buffer, size_t size, const char* drive, const char* folder, const char* name,
               const char* extension)
{
    std::string path = drive ? drive : "";
    if (folder && *folder) {
        path += folder;
        if (path.back() != '/')
            path += '/';
    }
    if (name)
        path += name;
    if (extension && *extension) {
        if (*extension != '.')
            path += '.';
        path += extension;
    }
    copyCut(path, buffer, size);
}

void PATH_Extension(const char* path, char* buffer, size_t size)
{
    copyWhole(split(path ? path : "").extension, buffer, size);
}

void PATH_BaseName(const char* path, char* buffer, size_t size)
{
    copyWhole(split(path ? path : "").name, buffer, size);
}
