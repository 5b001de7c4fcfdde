/*
 * Builds the program title and the startup banner line from one fixed title text and one fixed
 * version text.
 */
#include "gdbserver/Banner.h"

#include "platform/Text.h"

namespace {

constexpr const char* programTitle = "Ventrix GDB Server";
constexpr const char* versionText = "V4.08l";

}  // namespace

std::string GDBSERVER_Title()
{
    return TEXT_Printf("%s %s", programTitle, versionText);
}

std::string GDBSERVER_Banner()
{
    return TEXT_Printf("Tavrin %s %s%s", programTitle, versionText, "");
}
