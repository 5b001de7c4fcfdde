/*
 * Implements the File.h calls directly on POSIX descriptors; a FileHandle is the descriptor
 * itself. A failing call stores a FileError in a thread-local slot, mostly mapped from errno by
 * FILE_ErrorFromErrno, and most successful calls reset it to None. AtomicFile shares this slot
 * through FILE_SetLastError and FILE_ErrorFromErrno.
 */
#include "platform/File.h"

#include "FileError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Thread-local, so one thread's failure never overwrites another thread's reason.
thread_local FileError lastError = FileError::None;

// Returns -1 so callers can return fail(...) directly as a handle, count or status.
int fail(FileError error)
{
    lastError = error;
    return -1;
}

int failErrno(const char* path, bool writing)
{
    return fail(FILE_ErrorFromErrno(errno, path, writing));
}

bool parentFolderExists(const char* path)
{
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    // The parent of a bare name is the current folder, which counts as existing.
    if (slash == std::string::npos)
        return true;  // relative to the current folder
    // Keeps the trailing slash, so "/x" checks "/".
    folder.resize(slash + 1);
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isReadOnly(const struct stat& info)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int openFlags(unsigned flags)
{
    int mode = O_CLOEXEC;
    const bool read = flags & FILE_READ, write = flags & FILE_WRITE;
    // Without FILE_WRITE the file opens read-only even if FILE_READ is missing; the share flags
    // have no effect here.
    mode |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (flags & FILE_CREATE) {
        mode |= O_CREAT;
        // FILE_NEW beats FILE_TRUNCATE: CREATE|NEW|TRUNCATE fails on an existing file and never
        // truncates. FILE_CREATE alone opens or creates without truncating.
        if (flags & FILE_NEW)
            mode |= O_EXCL;
        else if (flags & FILE_TRUNCATE)
            mode |= O_TRUNC;
    } else if (flags & FILE_TRUNCATE) {
        mode |= O_TRUNC;
    }
    return mode;
}

}  // namespace

void FILE_SetLastError(FileError error)
{
    lastError = error;
}

FileError FILE_LastError()
{
    return lastError;
}

FileError FILE_ErrorFromErrno(int error, const char* path, bool writing)
{
    switch (error) {
    case 0: return FileError::None;
    case ENOENT:
        // ENOENT splits three ways: missing file in an existing folder gives FileNotFound, missing
        // folder gives PathNotFound, and a null or empty path gives BadSyntax.
        return path && *path && parentFolderExists(path) ? FileError::FileNotFound
               : path && *path                           ? FileError::PathNotFound
                                                         : FileError::BadSyntax;
    case ENOTDIR: return FileError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    // These permission-like errors become ReadOnly only when writing to an existing regular file
    // that has no write bit for anyone; all others are AccessDenied.
    case ETXTBSY: {
        struct stat info {};
        if (writing && path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && isReadOnly(info))
            return FileError::ReadOnly;
        return FileError::AccessDenied;
    }
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
    case ELOOP: return FileError::BadSyntax;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM: return FileError::InvalidDrive;
    case EBADF: return FileError::InvalidHandle;
    case ENOMEM: return FileError::OutOfMemory;
    // Any errno not listed falls back to the direction of the access.
    default: return writing ? FileError::WriteFailed : FileError::ReadFailed;
    }
}

FileHandle FILE_Open(const char* path, unsigned flags)
{
    // Create or truncate counts as writing even without FILE_WRITE, so a refused open can report
    // ReadOnly.
    const bool writing = flags & (FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
    if (!path || !*path)
        return fail(FileError::BadSyntax);
    // 0666 only matters when the file is created; the umask still applies.
    const int fd = ::open(path, openFlags(flags), 0666);
    if (fd < 0)
        return failErrno(path, writing);
    struct stat info {};
    // Opening a directory read-only succeeds on POSIX, so it is refused here as AccessDenied.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(FileError::AccessDenied);
    }
    if ((flags & FILE_APPEND) && ::lseek(fd, 0, SEEK_END) < 0) {
        // errno is saved because close could change it.
        const int error = errno;
        ::close(fd);
        return fail(FILE_ErrorFromErrno(error, path, writing));
    }
    lastError = FileError::None;
    return fd;
}

int64_t FILE_Read(FileHandle handle, void* buffer, size_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    // Loops until count bytes are read or the end is reached, retrying after EINTR; a short count
    // therefore means end of file.
    while (done < count) {
        const ssize_t n = ::read(handle, bytes + done, count - done);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno == EBADF ? FileError::InvalidHandle : FileError::ReadFailed);
        }
        done += static_cast<size_t>(n);
    }
    lastError = FileError::None;
    return static_cast<int64_t>(done);
}

int64_t FILE_Write(FileHandle handle, const void* buffer, size_t count)
{
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    // Keeps writing the remainder after a partial write and retries after EINTR.
    while (done < count) {
        const ssize_t n = ::write(handle, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno == EBADF ? FileError::InvalidHandle : FileError::WriteFailed);
        }
        done += static_cast<size_t>(n);
    }
    lastError = FileError::None;
    return static_cast<int64_t>(done);
}

int64_t FILE_Size(FileHandle handle)
{
    struct stat info {};
    if (::fstat(handle, &info) != 0)
        return fail(FileError::InvalidHandle);
    lastError = FileError::None;
    return static_cast<int64_t>(info.st_size);
}

void FILE_Close(FileHandle handle)
{
    // Does not touch the last error.
    if (handle != FILE_INVALID)
        ::close(handle);
}

int FILE_Delete(const char* path)
{
    if (!path || !*path)
        return fail(FileError::BadSyntax);
    if (::unlink(path) != 0)
        return failErrno(path, true);
    lastError = FileError::None;
    return 0;
}

uint32_t FILE_Attributes(const char* path)
{
    struct stat info {};
    if (!path || ::stat(path, &info) != 0) {
        failErrno(path, false);
        return FILE_ATTR_INVALID;
    }
    lastError = FileError::None;
    uint32_t attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTR_DIRECTORY;
    if (isReadOnly(info))
        attributes |= FILE_ATTR_READONLY;
    // A file that is neither a directory nor read-only reports FILE_ATTR_NORMAL alone; a read-only
    // directory gives 0x11.
    return attributes ? attributes : FILE_ATTR_NORMAL;
}

bool FILE_Exists(const char* path)
{
    // Existence here means readable: an unreadable file or a directory counts as missing.
    const FileHandle handle = FILE_Open(path, FILE_READ | FILE_SHARE_READ);
    FILE_Close(handle);
    return handle != FILE_INVALID;
}

bool DIR_Exists(const char* path)
{
    if (!path || !*path)
        return false;
    std::string folder(path);
    // Drops trailing slashes but keeps a lone "/", so "/tmp//" opens "/tmp".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
