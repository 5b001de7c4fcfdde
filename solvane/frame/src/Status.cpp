/*
 * Caches each status bar part's text and passes only changes on to the UI host; a part out of
 * range is ignored on set and reads as empty.
 */
#include "frame/Status.h"

#include "uihost/UiHost.h"

#include <array>
#include <mutex>

namespace {

std::mutex statusMutex;
std::array<std::string, STATUS_PART_COUNT> shownTexts;

}  // namespace

void STATUS_SetText(std::string_view text, int part)
{
    if (part < 0 || part >= STATUS_PART_COUNT)
        return;
    {
        std::lock_guard lock(statusMutex);
        // An unchanged text skips the host call. The host is called after the lock is released.
        if (shownTexts[part] == text)
            return;
        shownTexts[part] = text;
    }
    UIHOST_Get().setStatusText(part, text);
}

std::string STATUS_GetText(int part)
{
    if (part < 0 || part >= STATUS_PART_COUNT)
        return {};
    std::lock_guard lock(statusMutex);
    return shownTexts[part];
}
