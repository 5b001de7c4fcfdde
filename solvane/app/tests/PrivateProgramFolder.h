// A private copy of the program folder for tests that run the real program:
// SolvaneARM, the probe library, the device lists and the sample projects in
// <temp>/<name>_<pid>/prog, with an empty work folder beside it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

// The root holding prog/ and work/; empty when TAVRIN_PROGRAM_DIR is not set.
inline std::filesystem::path makePrivateProgramFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    const char* programDir = std::getenv("TAVRIN_PROGRAM_DIR");
    if (!programDir)
        return {};
    const fs::path root = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "prog" / "ETC");
    fs::create_directories(root / "work");
    fs::copy_file(fs::path(programDir) / "SolvaneARM", root / "prog" / "SolvaneARM");
    for (const fs::directory_entry& entry : fs::directory_iterator(programDir))
        if (entry.path().extension() == ".so")
            fs::copy_file(entry.path(), root / "prog" / entry.path().filename());
    fs::copy(fs::path(programDir) / "ETC" / "Solvane", root / "prog" / "ETC" / "Solvane", fs::copy_options::recursive);
    fs::copy(fs::path(programDir) / "Samples", root / "prog" / "Samples", fs::copy_options::recursive);
    return root;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
