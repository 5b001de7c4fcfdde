/*
 * Checks the path helpers against fixed cases: splitting a path into drive, folder, name and
 * extension and joining the parts again, copying an extension or base name into a small buffer,
 * the program folder and its override, and the choice of settings folder. The SettingsFolder
 * fixture points XDG_CONFIG_HOME into a temporary folder for each test and restores it afterwards.
 * Its TearDown also resets any program folder override.
 */
#include "platform/Path.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

TEST(Path, SplitAndMake)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    };
    // The extension is taken from the last dot of the final component only. "data.tar.gz" gives
    // the name "data.tar", and the dot in "app.d" stays in the folder because it comes before the
    // last slash. A path that ends in a slash has an empty name.
    const Case cases[] = {
        {"/opt/app/data.hex", "/opt/app/", "data", ".hex"},
        {"data.tar.gz", "", "data.tar", ".gz"},
        {"/opt/app.d/README", "/opt/app.d/", "README", ""},
        {"/opt/app/", "/opt/app/", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // drive starts as "?" so the check below proves that PATH_Split writes an empty drive and
        // does not just leave the buffer alone.
        char drive[PATH_MAX_CHARS] = "?", folder[PATH_MAX_CHARS], name[PATH_MAX_CHARS], extension[PATH_MAX_CHARS];
        PATH_Split(c.path, drive, folder, name, extension);
        EXPECT_STREQ(drive, "");
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;

        char joined[PATH_MAX_CHARS];
        // Joining the split parts must give back the exact input for every case, including the
        // empty path.
        PATH_Make(joined, sizeof joined, drive, folder, name, extension);
        EXPECT_STREQ(joined, c.path);
    }

    char made[PATH_MAX_CHARS];
    // The parts here have no separators of their own. The test expects a "/" after the folder and
    // a "." before the extension to be added.
    PATH_Make(made, sizeof made, nullptr, "/a/b", "file", "bin");  // separator and dot added
    EXPECT_STREQ(made, "/a/b/file.bin");
    // With 8 bytes the result is cut to 7 characters plus the terminator, so "/a/b/file.bin"
    // becomes "/a/b/fi".
    PATH_Make(made, 8, nullptr, "/a/b", "file", "bin");
    EXPECT_STREQ(made, "/a/b/fi");
}

TEST(Path, ExtensionAndBaseNameOnlyWhenTheyFit)
{
    // The buffer holds at most 7 characters. Unlike PATH_Make, these helpers give an empty result
    // instead of a cut one when the part does not fit.
    char out[8];
    PATH_Extension("/x/data.hex", out, sizeof out);
    EXPECT_STREQ(out, ".hex");
    // The dot in the folder "x.y" is not taken as the start of an extension.
    PATH_Extension("/x.y/noext", out, sizeof out);
    EXPECT_STREQ(out, "");
    PATH_Extension("a.longextension", out, sizeof out);
    EXPECT_STREQ(out, "");
    PATH_BaseName("/x/data.hex", out, sizeof out);
    EXPECT_STREQ(out, "data");
    // "verylongname" has 12 characters, more than fit, so the base name comes back empty.
    PATH_BaseName("/x/verylongname.hex", out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST(Path, ProgramFolderAndOverride)
{
    char folder[4096], file[4096];
    PATH_ProgramFolder(folder, sizeof folder);
    PATH_ProgramFile(file, sizeof file);
    ASSERT_NE(folder[0], '\0');
    // The program folder ends with "/" and is a prefix of the program file's path.
    EXPECT_EQ(std::string(folder).back(), '/');
    EXPECT_EQ(std::string(file).rfind(folder, 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(file));

    // A trailing slash is added to the override. Passing nullptr restores the folder found at
    // start, which is compared with the earlier reading.
    PATH_SetProgramFolder("/somewhere/else");
    char moved[4096];
    PATH_ProgramFolder(moved, sizeof moved);
    EXPECT_STREQ(moved, "/somewhere/else/");
    PATH_SetProgramFolder(nullptr);
    PATH_ProgramFolder(moved, sizeof moved);
    EXPECT_STREQ(moved, folder);
}

class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test records whether the variable was set at all. An unset variable is restored with
        // unsetenv, not set to an empty string.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = old ? old : "";
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (config_.path() + "config").c_str(), 1);
    }
    void TearDown() override
    {
        PATH_SetProgramFolder(nullptr);
        if (hadConfig_)
            ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string settingsFolder()
    {
        char folder[4096];
        PATH_SettingsFolder(folder, sizeof folder);
        return folder;
    }
    // This is the expected fallback: a fixed subfolder under the temporary XDG_CONFIG_HOME, ending
    // with a slash.
    std::string fallback() const { return config_.path() + "config/Tavrin/"; }

    TempFolder config_;
    TempFolder program_;

private:
    std::string savedConfig_;
    bool hadConfig_ = false;
};

TEST_F(SettingsFolder, ProgramFolderWhenWritable)
{
    PATH_SetProgramFolder(program_.path().c_str());
    EXPECT_EQ(settingsFolder(), program_.path());
    // Write access is tested with a probe file. The folder must be empty again afterwards, and no
    // fallback folder may be created.
    EXPECT_EQ(program_.entryCount(), 0u);  // the probe file is gone again
    EXPECT_FALSE(std::filesystem::exists(fallback()));
}

TEST_F(SettingsFolder, FallsBackToUserFolderCreatedOnDemand)
{
    const std::string notAFolder = program_.write("file", "x");
    // A folder that does not exist and a path that names a regular file must both lead to the
    // fallback folder, which is created if it is absent.
    for (const std::string& unusable : {program_.file("missing/"), notAFolder}) {
        PATH_SetProgramFolder(unusable.c_str());
        EXPECT_EQ(settingsFolder(), fallback());
        EXPECT_TRUE(std::filesystem::is_directory(fallback()));
    }
}

TEST_F(SettingsFolder, FallsBackFromReadOnlyFolder)
{
    // Root ignores permission bits, so the read-only folder would stay writable and the fallback
    // would not be reached.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    std::filesystem::permissions(program_.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    PATH_SetProgramFolder(program_.path().c_str());
    EXPECT_EQ(settingsFolder(), fallback());
}

TEST_F(SettingsFolder, CutToBuffer)
{
    PATH_SetProgramFolder(program_.path().c_str());
    char small[5];
    PATH_SettingsFolder(small, sizeof small);
    // A 5-byte buffer keeps the first 4 characters of the program folder plus the terminator.
    EXPECT_EQ(std::string(small), program_.path().substr(0, 4));
}
