// The interpreter: finding a command by its names, the help text, and script
// files.
#include "gdbserver/monitor/Monitor.h"

#include "MonitorCommands.h"
#include "gdbserver/Banner.h"
#include "gdbserver/GdbLog.h"
#include "platform/Text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Keeps the spelling that matched, so help can show a command under the name it was asked for.
struct Found {
    const MonitorCommand* command = nullptr;
    const char* name = nullptr;  // as matched
};

// Names are tried in table order; the first that matches wins.
Found findCommand(CommandCursor& cursor)
{
    for (const MonitorCommand& command : MONITOR_Commands())
        for (const char* name : command.names)
            if (cursor.word(name))
                return {&command, name};
    return {};
}

// "help" followed by rest: one command's syntax and description, or with no
// name the list of the documented commands, four names to a line.
std::string helpText(std::string_view rest)
{
    CommandCursor cursor(rest);
    if (!cursor.atEnd()) {
        // The name is looked up with the same matching execute uses. A command with no syntax text
        // gets neither the blank nor the syntax.
        const auto [command, name] = findCommand(cursor);
        if (!command)
            return "This is an unknown remote command.";
        return TEXT_Printf("\r\nSyntax: %s%s%s\r\n\r\n%s", name, command->syntax ? " " : "",
                           command->syntax ? command->syntax : "",
                           command->description ? command->description : "No description available for this command.");
    }
    std::string text = GDBSERVER_Banner() + "\r\n\r\nAvailable remote commands are:\r\n";
    int count = 0;
    // Commands without a description are left out. Every name of a listed command is shown,
    // aliases included.
    for (const MonitorCommand& command : MONITOR_Commands()) {
        if (!command.description)
            continue;
        for (const char* name : command.names) {
            // count runs across all names, so a new line starts before every fourth name whatever
            // command it belongs to.
            if (count++ % 4 == 0)
                text += "\r\n  ";
            const std::string_view n(name);
            text.append(n);
            // Pads each name to 16 columns with at least two blanks: a 6-character name gets 10
            // blanks, and a 15-character name gets 2.
            text.append(n.size() + 2 > 16 ? 2 : 16 - n.size(), ' ');
        }
    }
    return text;
}

}  // namespace

// An empty line or "help" gives the help text and MONITOR_HELP. An unknown name is logged and
// gives MONITOR_UNKNOWN. Otherwise the command runs with the cursor just past its name.
int Monitor::execute(std::string_view line, std::string& reply)
{
    // Cleared first, so unknown commands and commands that write nothing return an empty reply.
    reply.clear();
    CommandCursor cursor(line);
    if (cursor.atEnd() || cursor.word("help")) {
        reply = helpText(cursor.rest());
        return MONITOR_HELP;
    }
    const MonitorCommand* command = findCommand(cursor).command;
    if (!command) {
        const std::string rest(cursor.rest());
        GDBLOG_Warn("Unsupported remote command \"%s\"", rest.c_str());
        return MONITOR_UNKNOWN;
    }
    command->run(context_, cursor, reply);
    return MONITOR_EXECUTED;
}

// Reads the whole file, then runs each line through execute. Only the replies of executed commands
// are logged, cut to 1023 characters. An empty path does nothing.
void Monitor::runScriptFile(const std::string& path)
{
    if (path.empty())
        return;
    GDBLOG_Out("Executing script file [%s] ...\n", path.c_str());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        GDBLOG_Warn("Could not open script file.");
        return;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) {
        GDBLOG_Warn("Could not read script file.");
        return;
    }
    const std::string text = contents.str();
    std::string_view rest(text);
    for (;;) {
        // Blanks and comments before the command.
        for (;;) {
            while (!rest.empty() && CommandCursor::isBlank(rest.front()))
                rest.remove_prefix(1);
            if (rest.starts_with(';') || rest.starts_with("//")) {
                const size_t end = rest.find_first_of("\r\n");
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            } else if (rest.starts_with("/*")) {
                const size_t end = rest.find("*/", 2);
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
            } else {
                break;
            }
        }
        // A NUL byte ends the script like the end of the text.
        if (rest.empty() || rest.front() == '\0')
            break;
        // A line ends at CR, LF or NUL. Only its first 511 characters are executed, but rest moves
        // past the whole line, so a 600-character line runs 511 and drops the other 89.
        const size_t end = std::min(rest.find_first_of(std::string_view("\r\n\0", 3)), rest.size());
        const std::string_view line = rest.substr(0, std::min<size_t>(end, 511));
        rest.remove_prefix(end);
        std::string reply;
        if (execute(line, reply) == MONITOR_EXECUTED && !reply.empty()) {
            if (reply.size() > 1023)
                reply.resize(1023);
            GDBLOG_Out("%s\n", reply.c_str());
        }
    }
}
