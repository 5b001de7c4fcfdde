// A UiHost for tests: answers come from a script, every request is recorded.
//
// Construct one in a test and it is installed as the process host until it is
// destroyed. A question that was not scripted fails the running test (and is
// recorded) unless unscripted questions were allowed, in which case it takes
// its default answer like the headless host.
#pragma once

#include "uihost/UiHost.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ScriptedHost final : public UiHost {
public:
    enum class Kind { MessageBox, OpenFile, SaveFile, ValueDialog };

    // One question asked of the host, as the host saw it.
    struct Request {
        Kind kind = Kind::MessageBox;
        WindowHandle owner = nullptr;
        std::string caption;  // message box caption, dialog title
        std::string text;     // message box text, file dialog initial path
        MsgButtons buttons = MsgButtons::Ok;
        MsgIcon icon = MsgIcon::None;
        int defaultResult = MSGRESULT_OK;
        bool topmost = false;
        std::vector<ValueField> fields;  // value dialog fields as passed in
        int typeIndex = 0;               // file dialogs: the preselected type
    };

    // Runs in place of the value dialog: may change the fields, returns 0 for
    // OK and non-zero for Cancel.
    using ValueDialogScript = std::function<int(std::span<ValueField>)>;

    ScriptedHost();
    ~ScriptedHost() override;
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // Script.
    void answerMessageBox(int result);
    // Runs action while the box is open (as events served by a modal box
    // would) and answers with its result.
    void answerMessageBox(std::function<int()> action);
    void answerOpenFile(std::optional<std::string> path, int typeIndex = 0);  // nullopt: Cancel
    void answerSaveFile(std::optional<std::string> path, int typeIndex = 0);
    void answerValueDialog(std::vector<int64_t> values);  // OK with these values
    void cancelValueDialog();
    void answerValueDialog(ValueDialogScript script);
    void allowUnscripted(bool allow);
    // Called on every waitEvents(), on the waiting thread (e.g. to press Cancel).
    void onWaitEvents(std::function<void()> action);

    // Record.
    std::vector<Request> requests() const;
    std::vector<Request> messageBoxes() const;
    std::vector<std::string> unexpected() const;  // "kind: caption: text" of unscripted questions
    std::string statusText(int part) const;
    int statusTextChanges() const;
    int progressShown() const;
    int progressHidden() const;
    int progressChanges() const;
    bool waitCursor() const;
    int waitCursorChanges() const;
    std::vector<std::pair<int, int>> beeps() const;  // {frequency, duration}
    int wakeCalls() const;
    void clearRecord();

    // UiHost
    int messageBox(const MessageBoxRequest& request) override;
    bool openFileDialog(FileDialogRequest& request) override;
    bool saveFileDialog(FileDialogRequest& request) override;
    int valueDialog(WindowHandle owner, std::string_view title, std::span<ValueField> fields) override;
    void progressShow(WindowHandle owner) override;
    void progressChanged() override;
    void progressHide() override;
    void waitEvents(std::chrono::milliseconds timeout) override;
    void wake() override;
    void setWaitCursor(bool on) override;
    void setStatusText(int part, std::string_view text) override;
    void beep(int frequencyHz, int durationMs) override;

private:
    struct FileAnswer {
        std::optional<std::string> path;
        int typeIndex = 0;
    };

    bool fileDialog(Kind kind, std::deque<FileAnswer>& answers, FileDialogRequest& request);
    void recordUnexpected(const Request& request);

    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool wakePending_ = false;
    bool allowUnscripted_ = false;

    std::deque<std::function<int()>> messageAnswers_;
    std::deque<FileAnswer> openAnswers_;
    std::deque<FileAnswer> saveAnswers_;
    std::deque<ValueDialogScript> valueAnswers_;
    std::function<void()> onWaitEvents_;

    std::vector<Request> requests_;
    std::vector<std::string> unexpected_;
    std::array<std::string, 4> statusTexts_;
    int statusTextChanges_ = 0;
    int progressShown_ = 0;
    int progressHidden_ = 0;
    int progressChanges_ = 0;
    bool waitCursor_ = false;
    int waitCursorChanges_ = 0;
    std::vector<std::pair<int, int>> beeps_;
    int wakeCalls_ = 0;
};
