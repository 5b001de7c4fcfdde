// Message boxes with the program's caption; silent while the command line runs.
#pragma once

#include "uihost/UiHost.h"

#include <string_view>

struct MsgType {
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    bool topmost = false;
};

// Caption "<short name> <kind>", or the short name alone when kind is empty.
// While the command-line queue is active nothing is shown and defaultResult
// is returned (confirmations therefore answer Yes).
int MSG_Box(WindowHandle owner, std::string_view text, std::string_view kind, MsgType type, int defaultResult);
// Error box (kind "Error"); under the command line the text takes the
// command-line error path, which stops the queue. A null owner means the main
// window while it exists.
void MSG_Error(WindowHandle owner, std::string_view text);
// Warning box (kind "Warning"); under the command line the text is appended
// to the command-line log file.
void MSG_Warning(WindowHandle owner, std::string_view text);
// MSG_Error without owner, dropped while an earlier MSG_ReportError box is open.
void MSG_ReportError(std::string_view text);

// The main window, owner of boxes without one; nullptr once it is destroyed.
void MSG_SetMainWindow(WindowHandle window);
WindowHandle MSG_GetMainWindow();
