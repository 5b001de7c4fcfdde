/*
 * Reads a command's arguments from the running command line and turns each outcome into an
 * optional. A failed read reports its error through the command line and returns nothing. Hex
 * reads detect failure through the command line's exit code.
 */
#include "commands/Arguments.h"

#include "frame/CmdLine.h"
#include "platform/Path.h"

namespace {

// The command line reports every argument error itself and stops the queue.
bool argumentFailed()
{
    return CMDLINE_ExitCode() != 0;
}

}  // namespace

std::optional<std::string> ARGS_ReadFileName()
{
    std::string name;
    // A nonzero result is a failed read that the command line has already reported. The name is
    // capped one short of PATH_MAX_CHARS.
    if (CMDLINE_GetString(name, PATH_MAX_CHARS - 1) != 0)
        return std::nullopt;
    return name;
}

std::optional<uint32_t> ARGS_ReadHexValue()
{
    // The value is read first and only then checked, because failure shows only in the exit code
    // set by the read.
    const auto value = static_cast<uint32_t>(CMDLINE_GetHexValue());
    return argumentFailed() ? std::nullopt : std::optional(value);
}

bool ARGS_ReadSeparator()
{
    if (CMDLINE_GetChar() != ',') {
        CMDLINE_ReportError("Separator has to be ','");
        return false;
    }
    return true;
}

std::optional<AddressRange> ARGS_ReadRange()
{
    const auto start = ARGS_ReadHexValue();
    if (!start || !ARGS_ReadSeparator())
        return std::nullopt;
    const auto end = ARGS_ReadHexValue();
    if (!end)
        return std::nullopt;
    return AddressRange{*start, *end};
}
