// The arguments that the command line gives a command. The dispatcher reads
// them once, by the command's syntax, from the queued command's text before
// the command runs; a command chosen from the menu gets none and asks with
// its dialogs instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// An inclusive address range.
struct AddressRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

struct CommandArguments {
    std::string path;                   // <FILENAME>
    std::optional<uint32_t> address;    // <SADDR> of a binary file
    std::optional<AddressRange> range;  // <SADDR>,<EADDR>
    int32_t offset = 0;                 // <OFFSET>
};

// What a command is given: arguments from the command line, or none from the menu.
using GivenArguments = std::optional<CommandArguments>;

// Readers of the running command's text. A reader that fails has reported
// the error to the command line, which stops the queue, and gives nothing:
// a command never acts on a made-up value.
std::optional<std::string> ARGS_ReadFileName();
std::optional<uint32_t> ARGS_ReadHexValue();
// The ',' between two values.
bool ARGS_ReadSeparator();
// <SADDR>,<EADDR>
std::optional<AddressRange> ARGS_ReadRange();
