// A private folder for one test's files, removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        // The random suffix makes a clash with another test's folder unlikely.
        path_ = std::filesystem::temp_directory_path() / ("datafile-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Owner permissions are restored first so that contents whose permissions were narrowed
        // can still be removed. Errors are swallowed because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(std::string_view name) const { return (path_ / name).string(); }

    std::string write(std::string_view name, std::string_view contents) const
    {
        // Writing truncates any earlier file of that name.
        std::ofstream(file(name), std::ios::binary) << contents;
        return file(name);
    }

    static std::string read(const std::string& path)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        // A missing file gives size 0, so the result is an empty string rather than an exception.
        std::string text(error ? 0 : size, '\0');
        std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
        return text;
    }

private:
    std::filesystem::path path_;
};
