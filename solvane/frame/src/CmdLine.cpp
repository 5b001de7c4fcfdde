/*
 * Turns process arguments into a queue of at most twenty option commands and runs them one per
 * step through the installed executor, which reads its argument text with the readers here and
 * must call CMDLINE_Advance. All state sits in one engine object behind a recursive mutex, so the
 * readers and error reports can be called from inside the executor or from other threads. Any
 * reported error marks the queue failed: the next step ends it and runs only the exit command, if
 * one was queued. The error also goes to the log file with a time stamp and sets the exit code.
 */
#include "frame/CmdLine.h"

#include "platform/Text.h"
#include "uihost/UiHost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Characters CMDLINE_GetHexValue accepts while collecting; a lowercase x is further limited to the
// second position, as in 0x1F.
constexpr std::string_view kHexCharacters = "01234567890abcdefxABCDEF-,";
// convertHex looks at only this many leading characters; after "-0x" that leaves nine figures, and
// each figure past the eighth shifts earlier ones out of the 32 bits.
constexpr size_t kConvertedCharacters = 12;

// A queued option with the text that followed its name, e.g. option "open" with argument
// "file.bin,0".
struct QueuedCommand {
    const CmdLineOption* option;
    std::string argument;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct CommandLine {
    // Engine settings.
    std::string caption;
    std::string logFileName;
    uint32_t exitId = 0;
    CmdLineExecutor executor;
    // Off by default, so errors then reach only the log file.
    bool messageBoxes = false;

    // Queue.
    std::vector<QueuedCommand> slots;
    // Index of the slot the next step runs; CMDLINE_Advance moves it on.
    size_t next = 0;
    // Set by the first command given to queueCommand, even one rejected for its length or the
    // count. Cleared when the queue runs out or a failed queue is stepped.
    bool active = false;
    bool failed = false;
    // Set when an exit option was seen, even past the slot limit, so a failed queue still ends the
    // program.
    bool exitRequested = false;
    // Keeps the too-many-options error to one report per Init.
    bool overflowReported = false;
    std::string argument;  // of the running command
    // Read cursor of the argument readers into argument.
    size_t readPosition = 0;
    std::string lastError;

    std::unique_ptr<std::FILE, FileCloser> logFile;
    // The log file is opened at most once per Init, on the first text, so a failed open is not
    // retried.
    bool logFileTried = false;
};

// Guards the engine state: message boxes of worker threads reach the error
// path while the user-interface thread runs the queue.
std::recursive_mutex engineMutex;
// Single engine; CMDLINE_Init replaces it wholesale, which also closes any open log file.
CommandLine engine;

using Lock = std::lock_guard<std::recursive_mutex>;

// Called with engineMutex held. Opening with "wb" truncates a file left by an earlier run when the
// first text arrives; later texts are appended and flushed one by one.
void appendToLogFile(std::string_view text)
{
    if (!engine.logFileTried) {
        engine.logFileTried = true;
        engine.logFile.reset(std::fopen(engine.logFileName.c_str(), "wb"));
    }
    if (!engine.logFile) {
        // Without the file the text still reaches whoever started the program.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        return;
    }
    std::fwrite(text.data(), 1, text.size(), engine.logFile.get());
    std::fflush(engine.logFile.get());
}

std::string timeStampLine()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form; tm counts years from 1900 and months from 0,
    // hence the corrections.
    localtime_r(&now, &local);
    return TEXT_Printf("* %4d-%02d-%02d, %02d:%02d:%02d\r\n", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

// Goes straight to the UI host rather than through MSG_Box, so the box shows even while the queue
// is active.
void showBox(std::string_view caption, std::string_view text, MsgIcon icon)
{
    MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    UIHOST_Get().messageBox(request);
}

// Case-insensitive check of the last four characters, e.g. "IMAGE.BIN" matches; names shorter than
// four characters never do.
bool hasBinExtension(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string extension(name.substr(name.size() - 4));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".bin";
}

// First option in table order whose name is a prefix of command; the rest of command becomes its
// argument.
const CmdLineOption* findOption(std::string_view command)
{
    for (const CmdLineOption& option : CMDLINE_Options())
        if (command.starts_with(option.name))
            return &option;
    return nullptr;
}

// "-" always starts an option. "/" does too, as long as what follows names an
// option and is not an existing file: absolute paths start with "/" here.
bool isOption(std::string_view argument)
{
    if (argument.starts_with('-'))
        return true;
    if (!argument.starts_with('/'))
        return false;
    // An error from exists, such as for a malformed path, counts as no file, so the argument is
    // then taken as an option.
    std::error_code error;
    return findOption(argument.substr(1)) && !std::filesystem::exists(argument, error);
}

// Queues one command; an error over the queue's limits fails the queue, so
// that none of its commands runs.
void queueCommand(const CmdLineOption& option, std::string_view argument)
{
    Lock lock(engineMutex);
    // Checked before the limits, so an exit option beyond the twentieth still counts.
    if (option.id == engine.exitId)
        engine.exitRequested = true;
    // A rejected command activates the queue too, so the next step sees the failure and ends it.
    engine.active = true;
    if (engine.slots.size() >= CMDLINE_MAX_COMMANDS) {
        if (!engine.overflowReported)
            CMDLINE_ReportError(TEXT_Printf("Too many command line options (at most %d): no command has been run",
                                            CMDLINE_MAX_COMMANDS));
        engine.overflowReported = true;
        return;
    }
    // With the limit at 199, a 200-character argument is reported and left out.
    if (argument.size() > CMDLINE_MAX_ARGUMENT) {
        CMDLINE_ReportError(TEXT_Printf("Command line option too long (at most %zu characters after -%.*s)",
                                        CMDLINE_MAX_ARGUMENT, static_cast<int>(option.name.size()),
                                        option.name.data()));
        return;
    }
    engine.slots.push_back({&option, std::string(argument)});
}

// Yields '\0' at the end of the argument, which every reader takes as end of text.
char peekChar()
{
    Lock lock(engineMutex);
    return engine.readPosition < engine.argument.size() ? engine.argument[engine.readPosition] : '\0';
}

// Hexadecimal conversion of a collected value text: optional minus sign,
// optional 0x, figures accumulated in 32 bits.
int32_t convertHex(std::string_view text)
{
    // Example: "-0x1F" is negative with figures "1F", accumulates 31 and is returned as -31.
    text = text.substr(0, kConvertedCharacters);
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    if (text.starts_with("0x"))
        text.remove_prefix(2);
    uint32_t value = 0;
    for (const char character : text) {
        if (!std::isxdigit(static_cast<unsigned char>(character))) {
            CMDLINE_ReportError("Not a hex value");
            return 0;
        }
        const int figure = std::isdigit(static_cast<unsigned char>(character))
                               ? character - '0'
                               : std::tolower(static_cast<unsigned char>(character)) - 'a' + 10;
        value = value * 16 + static_cast<uint32_t>(figure);
    }
    // Negating in uint32_t keeps the arithmetic unsigned; "-80000000" yields INT32_MIN.
    return static_cast<int32_t>(negative ? 0 - value : value);
}

}  // namespace

void CMDLINE_Init(std::string_view caption, std::string_view logFileName, uint32_t exitId, CmdLineExecutor executor)
{
    Lock lock(engineMutex);
    engine = CommandLine{};
    engine.caption = caption;
    engine.logFileName = logFileName;
    engine.exitId = exitId;
    engine.executor = std::move(executor);
}

void CMDLINE_EnableMessageBoxes(bool on)
{
    Lock lock(engineMutex);
    engine.messageBoxes = on;
}

bool CMDLINE_Scan(std::span<const char* const> argv)
{
    // argv[0] is skipped. A plain argument becomes an open command, with ",0" added for .bin
    // files, e.g. "a.bin" gives "opena.bin,0".
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string_view argument = argv[i];
        std::string command;
        if (isOption(argument))
            command = argument.substr(1);
        else
            command = "open" + std::string(argument) + (hasBinExtension(argument) ? ",0" : "");

        const CmdLineOption* option = findOption(command);
        // Unknown commands and help requests only show a box; they are neither queued nor counted
        // as errors.
        if (!option)
            showBox({}, "\"" + command + "\" is not a valid command !", MsgIcon::Warning);
        else if (option->id == 0)
            showBox("Commandline", CMDLINE_HelpText(), MsgIcon::Information);
        else
            queueCommand(*option, std::string_view(command).substr(option->name.size()));
    }
    return CMDLINE_IsActive();
}

bool CMDLINE_IsActive()
{
    Lock lock(engineMutex);
    return engine.active;
}

void CMDLINE_Step()
{
    CmdLineExecutor executor;
    uint32_t id = 0;
    uint32_t parameter = 0;
    {
        Lock lock(engineMutex);
        if (!engine.active)
            return;
        // A failed queue runs none of its remaining commands; only a queued exit still runs, with
        // parameter 0.
        if (engine.failed) {
            engine.active = false;
            if (!engine.exitRequested)
                return;
            id = engine.exitId;
        } else if (engine.next >= engine.slots.size()) {
            engine.active = false;
            return;
        } else {
            const QueuedCommand& command = engine.slots[engine.next];
            engine.argument = command.argument;
            engine.readPosition = 0;
            id = command.option->id;
            parameter = command.option->parameter;
        }
        executor = engine.executor;
    }
    if (executor)
        executor(id, parameter);
    else
        CMDLINE_Advance();
}

void CMDLINE_Advance()
{
    Lock lock(engineMutex);
    if (++engine.next >= engine.slots.size())
        engine.active = false;
}

char CMDLINE_GetChar()
{
    Lock lock(engineMutex);
    const char character = peekChar();
    if (character != '\0')
        ++engine.readPosition;
    return character;
}

// Collects characters up to the end, or up to a comma or minus after the first one, which is left
// for the caller: "10,20" yields 0x10 and leaves ",20". A bad character or a value over 111
// characters returns -1, an empty value 0, each after an error report.
int32_t CMDLINE_GetHexValue()
{
    std::string collected;
    for (char character = peekChar(); character != '\0'; character = peekChar()) {
        if (kHexCharacters.find(character) == std::string_view::npos || (character == 'x' && collected.size() != 1)) {
            CMDLINE_ReportError("CMDLINE_GetHexValue: Not a hex value");
            return -1;
        }
        if ((character == ',' || character == '-') && !collected.empty())
            break;  // left for the caller
        if (collected.size() == CMDLINE_MAX_VALUE) {
            CMDLINE_ReportError(
                TEXT_Printf("CMDLINE_GetHexValue: Value too long (at most %zu characters)", CMDLINE_MAX_VALUE));
            return -1;
        }
        collected += CMDLINE_GetChar();
    }
    if (collected.empty()) {
        CMDLINE_ReportError("CMDLINE_GetHexValue: Missing value");
        return 0;
    }
    return convertHex(collected);
}

// With size 3, "abc,1" gives "abc" and leaves ",1", while "abcd" reports an error; a leading comma
// is kept as text.
int CMDLINE_GetString(std::string& text, size_t size)
{
    text.clear();
    for (char character = peekChar(); character != '\0'; character = peekChar()) {
        if (character == ',' && !text.empty())
            break;  // left for the caller
        if (text.size() == size) {
            CMDLINE_ReportError("CMDLINE_GetString: String to long");
            return -1;
        }
        text += CMDLINE_GetChar();
    }
    if (text.empty()) {
        CMDLINE_ReportError("CMDLINE_GetString: Missing string");
        return -1;
    }
    return 0;
}

// The error is recorded and logged even when no box follows. The box is shown only after the lock
// is released, and never once an exit was requested.
void CMDLINE_ReportError(std::string_view text)
{
    std::string caption;
    {
        Lock lock(engineMutex);
        engine.failed = true;
        engine.lastError = text;
        appendToLogFile("\r\n" + timeStampLine() + std::string(text));
        if (engine.exitRequested || !engine.messageBoxes)
            return;
        caption = engine.caption;
    }
    showBox(caption, text, MsgIcon::Warning);
}

void CMDLINE_LogText(std::string_view text)
{
    Lock lock(engineMutex);
    appendToLogFile(text);
}

int CMDLINE_ExitCode()
{
    Lock lock(engineMutex);
    // 1 once any error has been reported since CMDLINE_Init.
    return engine.failed ? 1 : 0;
}

std::string CMDLINE_LastError()
{
    Lock lock(engineMutex);
    return engine.lastError;
}
