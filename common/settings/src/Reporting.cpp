/*
 * Delivers engine messages to replaceable reporters held in atomics, so one can be installed from
 * any thread without a lock; the defaults show a topmost UI host message box. PendingMessages
 * hands over its errors first, then its warnings, when it is destroyed.
 */
#include "Reporting.h"

#include "settings/Report.h"
#include "uihost/UiHost.h"

#include <atomic>
#include <cstring>

namespace {

void showBox(const char* caption, MsgIcon icon, const char* text)
{
    MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    request.topmost = true;
    UIHOST_Get().messageBox(request);
}

void defaultError(const char* text)
{
    showBox("Error", MsgIcon::Error, text);
}

void defaultWarning(const char* text)
{
    showBox(" Warning", MsgIcon::Warning, text);
}

std::atomic<SettingsReporter> errorReporter{defaultError};
std::atomic<SettingsReporter> warningReporter{defaultWarning};

}  // namespace

void SETTINGS_SetErrorReporter(SettingsReporter reporter)
{
    errorReporter = reporter ? reporter : defaultError;
}

void SETTINGS_SetWarningReporter(SettingsReporter reporter)
{
    warningReporter = reporter ? reporter : defaultWarning;
}

PendingMessages::~PendingMessages()
{
    // Each call loads the reporter anew, so one installed while messages are pending is used for
    // the rest.
    for (const std::string& text : errors)
        errorReporter.load()(text.c_str());
    for (const std::string& text : warnings)
        warningReporter.load()(text.c_str());
}

bool refuseUnstorableText(const char* key, const char* text)
{
    // A null text is stored as an empty value, so only a text holding '"', CR or LF is refused.
    if (!text || !std::strpbrk(text, "\"\r\n"))
        return false;
    PendingMessages messages;
    messages.errors.push_back(std::string("The value of ") + (key ? key : "")
                              + " holds a double quote or a line break and cannot be stored.");
    return true;
}
