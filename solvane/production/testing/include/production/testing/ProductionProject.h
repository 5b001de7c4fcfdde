// A sample project made ready for the production programmer: a fixed speed
// after the init sequence and a detailed scan chain of the board's one core.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The text of the shipped sample project name (without extension).
inline std::string sampleProjectText(const std::string& name)
{
    std::ifstream in(std::filesystem::path(std::getenv("TAVRIN_PROGRAM_DIR")) / "Samples/Solvane/ProjectFiles"
                         / (name + ".solvane"),
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string productionReady(std::string project, const std::string& coreName, const std::string& coreId)
{
    auto replace = [&project](const std::string& from, const std::string& to) {
        const size_t at = project.find(from);
        if (at != std::string::npos)
            project.replace(at, from.size(), to);
    };
    replace("MultipleTargets = 0", "MultipleTargets = 2");
    replace("UseMaxSpeed1 = 1", "UseMaxSpeed1 = 0");
    replace("NumDevices = 0", "NumDevices = 1\r\n  Device0_ID = 0x" + coreId
                                  + "\r\n  Device0_IRLen = 0x00000004\r\n"
                                    "  Device0_Name = \""
                                  + coreName + "\"");
    return project;
}
