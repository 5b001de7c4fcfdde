/*
 * Builds the program name and the main title from one product name and version text. For example,
 * 4, 8 and 'l' give "V4.08l", because %.2d pads the minor number.
 */
#include "ostrel/AppInfo.h"

#include "platform/Text.h"

namespace {

constexpr const char* kProduct = "Ostrel";
constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 8;
constexpr char kRevision = 'l';

std::string version()
{
    return TEXT_Printf("V%d.%.2d%c", kVersionMajor, kVersionMinor, kRevision);
}

}  // namespace

std::string OSTREL_ProgramName()
{
    return TEXT_Printf("%s %s", kProduct, version().c_str());
}

std::string OSTREL_MainTitle()
{
    return TEXT_Printf("Tavrin %s %s%s", kProduct, version().c_str(), "");
}
