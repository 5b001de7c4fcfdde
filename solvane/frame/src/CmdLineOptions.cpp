/*
 * Holds the fixed table of command-line options, where CMDLINE_Scan picks the first name that is a
 * prefix of a command; the help box text is built from the same table. Because of that matching,
 * "saveprjas", "savecfg" and "programverify" stand before "saveprj", "save" and "program". Id 0
 * marks the help entries, and 549 is the exit command.
 */
#include "frame/CmdLine.h"

#include <array>

// Help texts start with white space so that the help box lines up in columns;
// options with arguments add a second line with their syntax.
#define HELP(text) "\t\t " text
// HELP_SYNTAX("Programs target", "-x") becomes one literal: two tabs, a space, the text, then a
// line feed and an indented "Syntax:" line.
#define HELP_SYNTAX(text, syntax) "\t\t " text "\n\t\t   Syntax:\t " syntax

namespace {

// Matching is by prefix, first entry wins: an option whose name begins with
// another option's name must stand before it.
constexpr std::array<CmdLineOption, 34> kOptions{{
    {"openprj", 521, 0, HELP_SYNTAX("Opens an existing project", "-openprj<FILENAME>")},
    {"saveprjas", 523, 0, HELP_SYNTAX("Saves current project in a different file", "-saveprjas<FILENAME>")},
    {"saveprj", 522, 0, HELP_SYNTAX("Saves current project", "-saveprj")},
    {"open", 511, 0, HELP_SYNTAX("Opens a data file", "-open<FILENAME>[,<SADDR>]")},
    {"saveas", 514, 0,
     HELP_SYNTAX("Saves current data file in a different file", "-saveas<FILENAME>[,<SADDR>,<EADDR>]")},
    {"savecfg", 530, 0, HELP_SYNTAX("Saves emulator configuration file", "-savecfg<FILENAME>")},
    {"savedat", 531, 0, HELP_SYNTAX("Saves emulator data file", "-savedat<FILENAME>")},
    {"save", 513, 0, HELP_SYNTAX("Saves current data file", "-save[<SADDR>,<EADDR>]")},
    {"download", 532, 0, HELP("Downloads configuration to emulator")},
    {"relocate", 550, 0, HELP_SYNTAX("Relocates data by given offset", "-relocate<OFFSET>")},
    {"delrange", 551, 0, HELP_SYNTAX("Deletes data range", "-delrange<SADDR>,<EADDR>")},
    {"eliminate", 552, 0, HELP("Eliminates blank areas in data file")},
    {"connect", 600, 0, HELP("Connects to target")},
    {"disconnect", 601, 0, HELP("Disconnects from target")},
    {"softlock", 621, 0, HELP("Locks (soft) selected sectors")},
    {"softunlock", 623, 0, HELP("Unlocks (soft) selected sectors")},
    {"hardlock", 622, 0, HELP("Locks (hard) selected sectors")},
    {"hardunlock", 624, 0, HELP("Unlocks (hard) selected sectors")},
    {"securechip", 625, 0, HELP("Secures target device")},
    {"unsecurechip", 626, 0, HELP("Unsecures target device")},
    {"checkblank", 630, 0, HELP("Blank checks target")},
    {"erasesectors", 632, 0, HELP("Erases selected sectors")},
    {"erasechip", 633, 0, HELP("Erases entire flash chip")},
    {"programverify", 641, 0, HELP("Programs and verifies target")},
    {"program", 640, 0, HELP("Programs target")},
    {"auto", 642, 0, HELP("Erases, programs and verifies target")},
    {"verify", 643, 0, HELP("Verifies target program")},
    {"readsectors", 651, 0, HELP("Reads selected sectors")},
    {"readchip", 652, 0, HELP("Reads the entire flash chip")},
    {"readrange", 653, 0, HELP_SYNTAX("Reads specified range of target memory", "-readrange<SADDR>,<EADDR>")},
    {"startapp", 660, 0, HELP("Starts target application")},
    {"exit", 549, 0, HELP("Terminates application automatically")},
    {"help", 0, 0, HELP("Displays this box")},
    {"?", 0, 0, HELP("Displays this box")},
}};

}  // namespace

// A span over the static table, valid for the whole run of the program.
std::span<const CmdLineOption> CMDLINE_Options()
{
    return kOptions;
}

std::string CMDLINE_HelpText()
{
    // Each entry adds "-", its name, its help text and CR LF, e.g. "-download\t\t Downloads
    // configuration to emulator\r\n". A syntax line inside an entry is split off by a bare line
    // feed.
    std::string text = "Valid command line options:\r\n\r\n";
    for (const CmdLineOption& option : kOptions) {
        text += '-';
        text += option.name;
        text += option.help;
        text += "\r\n";
    }
    return text;
}
