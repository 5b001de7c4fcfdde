// The one interface through which core code asks a person anything.
//
// Core libraries never touch a widget toolkit. Whatever needs a person -- a
// message box, a file dialog, the value dialog, the progress window, the wait
// cursor, the status bar -- goes through the UiHost installed for the process:
// the Qt programs install one built from widgets, tests install a scripted one,
// and headless runs use the default host, which never blocks and answers with
// the default button.
#pragma once

#include "uihost/ValueField.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Buttons returned by message boxes; the numbers are the classic dialog
// identifiers that stored scripts and callers compare against.
enum MsgResult : int {
    MSGRESULT_OK = 1,
    MSGRESULT_CANCEL = 2,
    MSGRESULT_ABORT = 3,
    MSGRESULT_RETRY = 4,
    MSGRESULT_IGNORE = 5,
    MSGRESULT_YES = 6,
    MSGRESULT_NO = 7,
};

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Information, Warning, Error, Question };

struct MessageBoxRequest {
    WindowHandle owner = nullptr;
    std::string caption;  // empty: the system's default caption
    std::string text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    int defaultResult = MSGRESULT_OK;  // what a headless run answers
    bool topmost = false;
};

// One entry of a file dialog's type list, e.g. {"Intel HEX files", "*.hex;*.mot"}.
struct FileType {
    std::string description;
    std::string patterns;  // ';'-separated; the first pattern names the type's extension
};

struct FileDialogRequest {
    WindowHandle owner = nullptr;
    std::string title;
    std::vector<FileType> types;
    int typeIndex = 1;       // 1-based preselected type; receives the chosen one
    std::string path;        // initial folder and name; receives the chosen path
    bool mustExist = false;  // open dialogs only
};

class UiHost {
public:
    virtual ~UiHost() = default;

    // Message box; returns one of MsgResult. May be called from a worker
    // thread (warnings logged during an operation); a widget host shows the
    // box on its user-interface thread and blocks the caller until answered.
    virtual int messageBox(const MessageBoxRequest& request) = 0;

    // File dialogs; return true after OK with request.path (and typeIndex) set.
    virtual bool openFileDialog(FileDialogRequest& request) = 0;
    virtual bool saveFileDialog(FileDialogRequest& request) = 0;

    // Modal value dialog over the given fields; 0 after OK (values stored),
    // non-zero after Cancel.
    virtual int valueDialog(WindowHandle owner, std::string_view title, std::span<ValueField> fields) = 0;

    // Progress window: the state lives in the core (PROGRESS_*); the host shows
    // it. progressChanged() may be called from any thread.
    virtual void progressShow(WindowHandle owner) = 0;
    virtual void progressChanged() = 0;
    virtual void progressHide() = 0;

    // Lets the user-interface thread serve its events while it waits for a
    // worker: waitEvents returns after serving events, after wake() (any
    // thread), or after the time-out, whichever comes first.
    virtual void waitEvents(std::chrono::milliseconds timeout) = 0;
    virtual void wake() = 0;

    virtual void setWaitCursor(bool on) = 0;
    virtual void setStatusText(int part, std::string_view text) = 0;
    virtual void beep(int frequencyHz, int durationMs) = 0;
};

// The host of this process. Never null: a headless host is installed until a
// program installs its own. UIHOST_Set(nullptr) puts the headless host back.
UiHost& UIHOST_Get();
void UIHOST_Set(UiHost* host);
