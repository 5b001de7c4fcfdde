// Reading one device list file as a logged operation.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace devlist {

// "flash" or "MCU": the word in the list's messages.
struct ListKind {
    std::string_view word;      // "flash" / "MCU"
    std::string_view fileName;  // "Flash.csv" / "MCU.csv"
};

// Default location of a list: "ETC/Solvane/<file>" in the program folder.
std::string DefaultListPath(std::string_view fileName);

// Opens the logged operation, reads the file whole and hands its text to
// parse (which returns the number of entries to report). 0, or -1 when an
// error was logged.
int LoadListFile(const ListKind& kind, const char* path, const std::function<int(std::string_view)>& parse);

}  // namespace devlist
