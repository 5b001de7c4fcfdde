// Feeds arbitrary files to both settings readers: every lookup and every
// rewrite of a damaged file must stay inside the text.
#include "settings/Ini.h"
#include "settings/PrjDoc.h"
#include "settings/Report.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzers running side by side off each other's file. The path is built
    // once per process.
    static const std::string path = "/tmp/tavrin-settings-fuzz-" + std::to_string(::getpid()) + ".ini";
    // Empty reporters keep damaged input from flooding the output.
    SETTINGS_SetErrorReporter([](const char*) {});
    SETTINGS_SetWarningReporter([](const char*) {});
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }

    INI_UseFile(path.c_str());
    int number = 0;
    // Sixteen bytes are deliberately small, so longer values must be cut to the given size.
    char text[16];
    for (const char* section : {"GENERAL", "A", ""}) {
        INI_GetInt(section, "LogLevel", &number);
        INI_GetString(section, "Name", text, sizeof text);
    }
    INI_SetInt("A", "LogLevel", 1);

    // The project document is read and rewritten only when `PRJDOC_Open` returns 0.
    if (PRJDOC_Open(path.c_str()) == 0) {
        uint32_t u = 0;
        int32_t s = 0;
        uint8_t bytes[8];
        for (const char* section : {"GENERAL", "FLASH", ""}) {
            PRJDOC_GetU32(section, "BaseAddr", &u);
            PRJDOC_GetS32(section, "LogLevel", &s);
            PRJDOC_GetString(section, "Name", text, sizeof text);
            PRJDOC_GetBytes(section, "aSectorSel", bytes, sizeof bytes);
        }
        PRJDOC_SetBytes("FLASH", "aSectorSel", bytes, sizeof bytes);
        PRJDOC_SetHex("GENERAL", "BaseAddr", u);
        PRJDOC_Close();
    }
    // The file is deleted so each input starts from a fresh write.
    std::remove(path.c_str());
    return 0;
}
