// Shared set-up of the project tests: a private program folder and settings
// file, the log buffer at full detail, and the device lists of the source tree.
#pragma once

#include "frame/FrameTest.h"
#include "project/DeviceLists.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

class ProjectTest : public FrameTest {
protected:
    ProjectTest() : FrameTest("solvane_project_") {}

    // The build's program folder, which holds the shipped device lists and
    // sample projects.
    static std::string ProgramDir()
    {
        if (const char* dir = std::getenv("TAVRIN_PROGRAM_DIR")) {
            return dir;
        }
        return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin").string();
    }

    // A private copy of a shipped sample project, so that a test never
    // saves into the shipped file.
    std::string SampleCopy(std::string_view name)
    {
        const std::string file = std::string(name) + ".solvane";
        const auto copy = dir / file;
        std::filesystem::copy_file(ProgramDir() + "/Samples/Solvane/ProjectFiles/" + file, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy.string();
    }

    // The shipped device lists.
    static void LoadShippedLists()
    {
        const std::string data = ProgramDir() + "/ETC/Solvane/";
        ASSERT_EQ(FLASHLIST_Load((data + "Flash.csv").c_str()), 0);
        ASSERT_EQ(MCULIST_Load((data + "MCU.csv").c_str()), 0);
    }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    static std::string ReadFile(const std::string& path)
    {
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char block[4096];
            for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
                text.append(block, n);
            }
            std::fclose(file);
        }
        return text;
    }
};
