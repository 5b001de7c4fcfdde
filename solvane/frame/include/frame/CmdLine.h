// The command line: options become queued menu commands, run one per timer
// tick exactly as if chosen from the menu. While the queue runs no message box
// is shown, errors stop the queue and go to the command-line log file, and the
// exit code tells whether an error occurred.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

inline constexpr int CMDLINE_MAX_COMMANDS = 20;
inline constexpr size_t CMDLINE_MAX_ARGUMENT = 199;  // characters of one argument text
inline constexpr size_t CMDLINE_MAX_VALUE = 111;     // characters of one value text

struct CmdLineOption {
    std::string_view name;  // matched as a prefix of the command text
    uint32_t id;            // menu command, 0 for the help box
    uint32_t parameter;
    std::string_view help;  // help box line after "-<name>"
};

// Runs a menu command if its item is enabled, then calls CMDLINE_Advance.
using CmdLineExecutor = std::function<void(uint32_t id, uint32_t parameter)>;

// Stores the engine settings and empties the queue.
void CMDLINE_Init(std::string_view caption, std::string_view logFileName, uint32_t exitId, CmdLineExecutor executor);
// Engine message boxes for errors (off in the flash programmer).
void CMDLINE_EnableMessageBoxes(bool on);
// Fills the queue from the process arguments (argv[0] is the program);
// returns whether the queue is active.
bool CMDLINE_Scan(std::span<const char* const> argv);
bool CMDLINE_IsActive();
void CMDLINE_Step();
void CMDLINE_Advance();

// Readers of the running command's argument text.
char CMDLINE_GetChar();
int32_t CMDLINE_GetHexValue();
// Reads up to size characters, stopping before a comma that is not the first
// character; returns 0, or -1 after reporting the error.
int CMDLINE_GetString(std::string& text, size_t size);

void CMDLINE_ReportError(std::string_view text);
void CMDLINE_LogText(std::string_view text);
int CMDLINE_ExitCode();
std::string CMDLINE_LastError();

std::span<const CmdLineOption> CMDLINE_Options();
std::string CMDLINE_HelpText();
