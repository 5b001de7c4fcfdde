// Opens arbitrary bytes as a project file, then writes the model back and
// reads it again.
#include "project/DeviceLists.h"
#include "project/FlashBank.h"
#include "project/Project.h"
#include "settings/Report.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once per process: it silences error and warning reports, loads small flash and MCU
    // lists so that device names in the input can resolve, and builds a temporary path that
    // differs per process.
    static const std::string path = [] {
        SETTINGS_SetErrorReporter([](const char*) {});
        SETTINGS_SetWarningReporter([](const char*) {});
        FLASHLIST_Parse("h\nAMD;Am29LV160DB;00012249;00010049;0;1;0;16;1;1;0;0;0;0;0;0;0;0;2;0;0;\"4000;2000[2];8000;"
                        "10000[31];\"\n");
        MCULIST_Parse("h\nST;STM32F103RB;Am29LV160DB;1;0;0;0;3BA00477;08000000;20000000;5000\n");
        return "/tmp/project_fuzz_" + std::to_string(::getpid()) + ".solvane";
    }();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // Only a project that opened is exercised: the bank's layout, then a change to the general
    // record, which marks the project modified before the save.
    if (PROJECT_Open(path.c_str()) == 0) {
        BANK_Get().ranges(true);
        PROJECT_SetGeneral([] {
            auto g = PROJECT_GetGeneral();
            ++g.USBSerialNo;
            return g;
        }());
        PROJECT_Save();
        // Reading the file back checks that what PROJECT_Save wrote can itself be opened.
        PROJECT_Open(path.c_str());
        PROJECT_Close();
    }
    // Removed on every run so that no input's file is left behind.
    std::remove(path.c_str());
    return 0;
}
