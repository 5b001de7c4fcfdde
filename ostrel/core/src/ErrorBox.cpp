/*
 * Shows the viewer's topmost warning box for an error, one box at a time.
 */
#include "ostrel/ErrorBox.h"

#include "ostrel/AppInfo.h"
#include "uihost/UiHost.h"

#include <atomic>

void OSTREL_ErrorBox(const std::string& text)
{
    // An error raised while a box is open, for example from code run during that box, is dropped,
    // not nested.
    static std::atomic<bool> open{false};
    if (open.exchange(true))
        return;
    MessageBoxRequest request;
    request.caption = OSTREL_ProgramName() + " Error";
    request.text = text;
    request.icon = MsgIcon::Warning;
    request.topmost = true;
    UIHOST_Get().messageBox(request);
    open = false;
}
