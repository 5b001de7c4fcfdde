/*
 * Tests for the file wrappers and atomic file replacement, each run in its own TempFolder. They
 * check the contents each set of open flags leaves, that failed opens record the expected cause in
 * FILE_LastError, and the attribute and existence queries. The AtomicFile tests check that the
 * target changes only on a successful commit, keeps its permissions and is followed through a
 * symbolic link. They also check that no temporary file is left after a commit, after an abandoned
 * write, with a read-only target or when a size limit stops the write.
 */
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as "<missing>", which tells it apart from an existing empty
// file.
std::string readAll(const std::string& path)
{
    const FileHandle file = FILE_Open(path.c_str(), FILE_READ);
    if (file == FILE_INVALID)
        return "<missing>";
    std::string text(static_cast<size_t>(FILE_Size(file)), '\0');
    FILE_Read(file, text.data(), text.size());
    FILE_Close(file);
    return text;
}

}  // namespace

TEST(File, OpenFlagsCreateTruncateAppend)
{
    TempFolder folder;
    const std::string path = folder.file("a.bin");
    struct Step {
        unsigned flags;
        const char* write;
        bool opens;
        const char* after;
    };
    // The steps run in order on one path, each starting from the contents the previous step left.
    // FILE_CREATE without truncation writes "X" over the first byte of "abc", giving "Xbc".
    const Step steps[] = {
        {FILE_READ, nullptr, false, "<missing>"},                      // open existing only
        {FILE_WRITE | FILE_CREATE | FILE_NEW, "abc", true, "abc"},     // create new
        {FILE_WRITE | FILE_CREATE | FILE_NEW, nullptr, false, "abc"},  // ... only if new
        {FILE_WRITE | FILE_CREATE, "X", true, "Xbc"},                  // open or create, no truncation
        {FILE_WRITE | FILE_APPEND, "de", true, "Xbcde"},               // position at the end
        {FILE_WRITE | FILE_TRUNCATE, "1", true, "1"},                  // truncate existing
        {FILE_WRITE | FILE_SHARE_READ | FILE_CREATE | FILE_TRUNCATE, "22", true, "22"},  // always create (0x36)
    };
    for (const Step& step : steps) {
        const FileHandle file = FILE_Open(path.c_str(), step.flags);
        EXPECT_EQ(file != FILE_INVALID, step.opens) << std::hex << step.flags;
        if (file != FILE_INVALID && step.write) {
            EXPECT_EQ(FILE_Write(file, step.write, std::strlen(step.write)),
                      static_cast<int64_t>(std::strlen(step.write)));
        }
        // Close is also called with FILE_INVALID after a failed open.
        FILE_Close(file);
        EXPECT_EQ(readAll(path), step.after) << std::hex << step.flags;
    }
    EXPECT_TRUE(FILE_Exists(path.c_str()));
    EXPECT_EQ(FILE_Delete(path.c_str()), 0);
    EXPECT_FALSE(FILE_Exists(path.c_str()));
}

TEST(File, ErrorsTellTheCause)
{
    TempFolder folder;
    folder.write("readonly.txt", "x");
    ::chmod(folder.file("readonly.txt").c_str(), 0444);
    std::filesystem::create_directory(folder.file("sub"));

    struct Case {
        std::string path;
        unsigned flags;
        FileError want;
    };
    // A path that runs through a regular file counts as a missing path, and a folder opened as a
    // file as access denied. Both the empty path and a 5000-character name count as bad syntax.
    const Case cases[] = {
        {folder.file("missing.txt"), FILE_READ, FileError::FileNotFound},
        {folder.file("nofolder/missing.txt"), FILE_READ, FileError::PathNotFound},
        {folder.file("readonly.txt/x"), FILE_READ, FileError::PathNotFound},
        {folder.file("sub"), FILE_READ, FileError::AccessDenied},
        {"", FILE_READ, FileError::BadSyntax},
        {folder.file(std::string(5000, 'n')), FILE_READ, FileError::BadSyntax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FILE_Open(c.path.c_str(), c.flags), FILE_INVALID) << c.path;
        EXPECT_EQ(FILE_LastError(), c.want) << c.path;
    }
    // A call on FILE_INVALID records InvalidHandle.
    EXPECT_EQ(FILE_Read(FILE_INVALID, nullptr, 1), -1);
    EXPECT_EQ(FILE_LastError(), FileError::InvalidHandle);

    // The results are compared to a single flag, so a read-only file or a folder carries no other
    // attribute bits.
    EXPECT_EQ(FILE_Attributes(folder.file("readonly.txt").c_str()), FILE_ATTR_READONLY);
    EXPECT_EQ(FILE_Attributes(folder.file("sub").c_str()), FILE_ATTR_DIRECTORY);
    EXPECT_EQ(FILE_Attributes(folder.file("missing").c_str()), FILE_ATTR_INVALID);
    EXPECT_TRUE(DIR_Exists(folder.path().c_str()));
    EXPECT_TRUE(DIR_Exists(folder.file("sub").c_str()));
    EXPECT_FALSE(DIR_Exists(folder.file("readonly.txt").c_str()));
    EXPECT_FALSE(FILE_Exists(folder.file("sub").c_str()));
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll)
{
    TempFolder folder;
    const std::string target = folder.write("data.txt", "old contents");
    ::chmod(target.c_str(), 0640);

    {
        AtomicFile file(target);
        ASSERT_EQ(file.open(), 0);
        ASSERT_EQ(file.write("new "), 0);
        ASSERT_EQ(file.write("contents"), 0);
        // Until commit, writes go somewhere other than the target.
        EXPECT_EQ(folder.read("data.txt"), "old contents");  // untouched until commit
        ASSERT_EQ(file.commit(), 0);
    }
    EXPECT_EQ(folder.read("data.txt"), "new contents");
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);  // permissions survive the replacement

    {
        // Destroying the object without commit discards the text and its temporary file.
        AtomicFile abandoned(target);
        ASSERT_EQ(abandoned.open(), 0);
        abandoned.write("half");
    }  // destroyed without commit, as after a failed write
    EXPECT_EQ(folder.read("data.txt"), "new contents");
    EXPECT_EQ(folder.entryCount(), 1u);  // no temporary file left
}

TEST(AtomicFile, FailuresLeaveTheTarget)
{
    TempFolder folder;
    const std::string readonly = folder.write("ro.txt", "keep");
    ::chmod(readonly.c_str(), 0444);
    // A read-only target is refused as ReadOnly and left unchanged, even though its folder is
    // writable.
    EXPECT_EQ(ATOMICFILE_Write(readonly.c_str(), "lost"), -1);
    EXPECT_EQ(FILE_LastError(), FileError::ReadOnly);
    EXPECT_EQ(folder.read("ro.txt"), "keep");

    EXPECT_EQ(ATOMICFILE_Write(folder.file("none/x.txt").c_str(), "x"), -1);
    EXPECT_EQ(FILE_LastError(), FileError::PathNotFound);

    // A full disk, played by a file size limit: the write fails, the old file stays.
    const std::string full = folder.write("full.txt", "old");
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 1024 bytes is below the 4096 bytes written, so the new contents cannot fit.
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int result = ATOMICFILE_Write(full.c_str(), std::string(4096, 'x'));
    const FileError error = FILE_LastError();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, FileError::WriteFailed);
    EXPECT_EQ(folder.read("full.txt"), "old");
    // The two entries are ro.txt and full.txt; the write to none/x.txt created no folder.
    EXPECT_EQ(folder.entryCount(), 2u);  // no temporary file left

    // Through a symbolic link the linked file is replaced, the link stays.
    const std::string real = folder.write("real.txt", "1");
    std::filesystem::create_symlink(real, folder.file("link.txt"));
    // Writing through link.txt replaces the contents of real.txt.
    EXPECT_EQ(ATOMICFILE_Write(folder.file("link.txt").c_str(), "2"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link.txt")));
    EXPECT_EQ(folder.read("real.txt"), "2");
}
