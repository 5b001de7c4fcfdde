/*
 * Shows message boxes through the UI host, or, during a command-line run, returns the default
 * answer at once and sends errors and warnings to the command line instead. The main window handle
 * is kept atomically, so alerts without an owner attach to it from any thread.
 */
#include "frame/Msg.h"

#include "frame/AppInfo.h"
#include "frame/CmdLine.h"

#include <atomic>
#include <string>

namespace {

std::atomic<WindowHandle> mainWindow{nullptr};
std::atomic<bool> reportBoxOpen{false};

// Error and warning boxes: OK button, warning icon, topmost.
constexpr MsgType kAlertType{MsgButtons::Ok, MsgIcon::Warning, true};

}  // namespace

int MSG_Box(WindowHandle owner, std::string_view text, std::string_view kind, MsgType type, int defaultResult)
{
    // No box during a command-line run; the caller gets defaultResult as if the user had chosen
    // it.
    if (CMDLINE_IsActive())
        return defaultResult;
    MessageBoxRequest request;
    request.owner = owner;
    request.caption = APP_SHORT_NAME;
    // Caption is the short name, followed by a space and kind when one is given, as in the "Error"
    // boxes below.
    if (!kind.empty()) {
        request.caption += ' ';
        request.caption += kind;
    }
    request.text = text;
    request.buttons = type.buttons;
    request.icon = type.icon;
    request.topmost = type.topmost;
    request.defaultResult = defaultResult;
    return UIHOST_Get().messageBox(request);
}

void MSG_Error(WindowHandle owner, std::string_view text)
{
    if (CMDLINE_IsActive()) {
        CMDLINE_ReportError(text);
        return;
    }
    MSG_Box(owner ? owner : MSG_GetMainWindow(), text, "Error", kAlertType, MSGRESULT_OK);
}

void MSG_Warning(WindowHandle owner, std::string_view text)
{
    if (CMDLINE_IsActive()) {
        CMDLINE_LogText(text);
        return;
    }
    MSG_Box(owner ? owner : MSG_GetMainWindow(), text, "Warning", kAlertType, MSGRESULT_OK);
}

void MSG_ReportError(std::string_view text)
{
    // A reader may fail again while its first box is still open (the box runs
    // an event loop); one box per failure is enough.
    if (reportBoxOpen.exchange(true))
        return;
    MSG_Error(nullptr, text);
    // Only reached by the call that set the flag, so a later failure can show its own box again.
    reportBoxOpen = false;
}

void MSG_SetMainWindow(WindowHandle window)
{
    mainWindow = window;
}

WindowHandle MSG_GetMainWindow()
{
    return mainWindow;
}
