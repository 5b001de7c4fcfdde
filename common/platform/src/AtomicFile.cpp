/*
 * Implements AtomicFile on POSIX calls. open() checks the target and creates a uniquely named
 * temporary file beside it, write() appends through FILE_Write, and commit() syncs, closes and
 * renames it over the target before syncing the folder. Each failing step goes through fail(),
 * which records the FileError and removes the temporary file; the destructor also removes one that
 * was never committed. ATOMICFILE_Write runs open, write and commit in that order and hands the
 * error on to FILE_LastError.
 */
#include "platform/AtomicFile.h"

#include "FileError.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a path finally names, so that a symbolic link stays a link.
std::string resolveLinks(const std::string& path)
{
    char resolved[PATH_MAX];
    struct stat info {};
    // Only a symbolic link is resolved; a plain path, or one realpath cannot resolve, is kept as
    // given, so the rename replaces the link's target and not the link.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // A bare name lives in the current folder.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Makes the rename itself durable.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

AtomicFile::AtomicFile(std::string targetPath) : target_(resolveLinks(targetPath)) {}

AtomicFile::~AtomicFile()
{
    discard();
}

int AtomicFile::fail(FileError error)
{
    error_ = error;
    discard();
    return -1;
}

void AtomicFile::discard()
{
    FILE_Close(handle_);
    handle_ = FILE_INVALID;
    // Skipped once committed, so the renamed file is never unlinked.
    if (!temporary_.empty() && !committed_)
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

int AtomicFile::open()
{
    // open() may be called again; any earlier temporary file is dropped first.
    discard();
    committed_ = false;
    error_ = FileError::None;
    if (target_.empty() || target_.back() == '/')
        return fail(FileError::BadSyntax);

    struct stat info {};
    const bool replacing = ::stat(target_.c_str(), &info) == 0;
    // A directory or other non-regular file cannot be replaced by a rename.
    if (replacing && !S_ISREG(info.st_mode))
        return fail(FileError::AccessDenied);
    if (replacing && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return fail(FileError::ReadOnly);

    // A new file gets the usual permissions (umask applied by open); a
    // replaced one keeps its own.
    static std::atomic<unsigned> serial{0};
    for (;;) {
        // Names look like "<target>.tmp<pid>-<n>"; the atomic counter is shared by all instances
        // and threads, and O_EXCL makes a clash fail instead of reusing a file.
        std::string name = target_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // On a clash, try the next serial number.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return fail(FILE_ErrorFromErrno(errno, target_.c_str(), true));
        // Copies every permission bit of the replaced file, including setuid, setgid and sticky.
        if (replacing)
            ::fchmod(fd, info.st_mode & 07777);
        handle_ = fd;
        temporary_ = std::move(name);
        return 0;
    }
}

int AtomicFile::write(std::span<const std::byte> bytes)
{
    if (handle_ == FILE_INVALID)
        return fail(FileError::InvalidHandle);
    if (FILE_Write(handle_, bytes.data(), bytes.size()) < 0)
        return fail(FILE_LastError());
    return 0;
}

int AtomicFile::write(std::string_view text)
{
    return write(std::as_bytes(std::span(text.data(), text.size())));
}

int AtomicFile::commit()
{
    if (handle_ == FILE_INVALID)
        return fail(FileError::InvalidHandle);
    if (::fsync(handle_) != 0)
        return fail(FileError::WriteFailed);
    const int closed = ::close(handle_);
    // Cleared before the check so fail()'s discard does not close the descriptor a second time.
    handle_ = FILE_INVALID;
    if (closed != 0)
        return fail(FileError::WriteFailed);
    // If the rename fails, the temporary file still exists and fail() removes it, leaving the
    // target as it was.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail(FILE_ErrorFromErrno(errno, target_.c_str(), true));
    committed_ = true;
    temporary_.clear();
    syncFolder(folderOf(target_));
    return 0;
}

int ATOMICFILE_Write(const char* path, std::string_view contents)
{
    AtomicFile file(path ? path : "");
    // Short-circuit order: write runs only after a successful open, and commit only after a
    // successful write.
    const int result = file.open() == 0 && file.write(contents) == 0 ? file.commit() : -1;
    // On success error() is None, so the thread's last error is reset as well.
    FILE_SetLastError(file.error());
    return result;
}
