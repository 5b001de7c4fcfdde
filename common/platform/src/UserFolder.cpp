#include "UserFolder.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string configHome()
{
    // Only an absolute XDG_CONFIG_HOME counts; anything else means the default.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = ::getpwuid(::getuid());
        home = user && user->pw_dir ? user->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config";
}

}  // namespace

std::string userTavrinFolder()
{
    std::string folder = configHome();
    if (folder.back() != '/')
        folder += '/';
    folder += "Tavrin/";
    std::error_code ignored;  // a folder that cannot be made shows up when it is used
    std::filesystem::create_directories(folder, ignored);
    return folder;
}
