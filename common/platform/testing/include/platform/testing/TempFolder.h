// A private folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

// The folder is made under $TMPDIR, or /tmp when that is unset or empty, by mkdtemp, which creates
// an owner-only folder with a unique name. If mkdtemp fails, path_ stays empty.
class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavrin-test-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern + "/";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The folder's owner permissions are added back first, so a test that locked the folder
        // itself does not stop remove_all; errors are ignored.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, with trailing '/'.
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + std::string(name); }

    std::string write(std::string_view name, std::string_view contents) const
    {
        const std::string target = file(name);
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete when this returns.
        std::ofstream(target, std::ios::binary) << contents;
        return target;
    }
    std::string read(std::string_view name) const
    {
        std::string contents;
        // A missing or unreadable file reads as empty.
        if (std::FILE* in = std::fopen(file(name).c_str(), "rb")) {
            char chunk[4096];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
                contents.append(chunk, n);
            std::fclose(in);
        }
        return contents;
    }
    // Number of entries in the folder.
    size_t entryCount() const
    {
        size_t n = 0;
        // Counts direct entries only, files and subfolders alike, without going into subfolders.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path_))
            ++n;
        return n;
    }

private:
    std::string path_;
};
