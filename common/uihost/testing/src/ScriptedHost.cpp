/*
 * Implements a host for tests. Each answer method appends to a queue for one kind of question, and
 * each question records the request and pops the oldest answer of its kind. When no answer is
 * queued, the request goes through recordUnexpected and gets the headless default. Every other
 * host call only counts or stores what it was given, and the getters return copies of that record.
 * All state is guarded by mutex_. Scripted actions run after the lock is released, so they may
 * call back into the host.
 */
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

const char* kindName(ScriptedHost::Kind kind)
{
    switch (kind) {
    case ScriptedHost::Kind::MessageBox: return "message box";
    case ScriptedHost::Kind::OpenFile: return "open file dialog";
    case ScriptedHost::Kind::SaveFile: return "save file dialog";
    case ScriptedHost::Kind::ValueDialog: return "value dialog";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

}  // namespace

ScriptedHost::ScriptedHost()
{
    // The host is installed for the whole lifetime of the object.
    UIHOST_Set(this);
}

ScriptedHost::~ScriptedHost()
{
    // Uninstalls only if no other host has been set since, so a later host is not removed.
    if (&UIHOST_Get() == this)
        UIHOST_Set(nullptr);
}

void ScriptedHost::answerMessageBox(int result)
{
    // Wraps the fixed result as an action, so both overloads share one queue.
    answerMessageBox([result] { return result; });
}

void ScriptedHost::answerMessageBox(std::function<int()> action)
{
    std::lock_guard lock(mutex_);
    messageAnswers_.push_back(std::move(action));
}

void ScriptedHost::answerOpenFile(std::optional<std::string> path, int typeIndex)
{
    std::lock_guard lock(mutex_);
    openAnswers_.push_back({std::move(path), typeIndex});
}

void ScriptedHost::answerSaveFile(std::optional<std::string> path, int typeIndex)
{
    std::lock_guard lock(mutex_);
    saveAnswers_.push_back({std::move(path), typeIndex});
}

void ScriptedHost::answerValueDialog(std::vector<int64_t> values)
{
    answerValueDialog([values = std::move(values)](std::span<ValueField> fields) {
        // Fills as many fields as both the span and the values have; further fields keep their
        // values. 0 reports OK.
        for (size_t i = 0; i < fields.size() && i < values.size(); ++i)
            fields[i].value = values[i];
        return 0;
    });
}

void ScriptedHost::cancelValueDialog()
{
    // 1 is the non-zero result that reports Cancel.
    answerValueDialog([](std::span<ValueField>) { return 1; });
}

void ScriptedHost::answerValueDialog(ValueDialogScript script)
{
    std::lock_guard lock(mutex_);
    valueAnswers_.push_back(std::move(script));
}

void ScriptedHost::allowUnscripted(bool allow)
{
    std::lock_guard lock(mutex_);
    allowUnscripted_ = allow;
}

void ScriptedHost::onWaitEvents(std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    onWaitEvents_ = std::move(action);
}

std::vector<ScriptedHost::Request> ScriptedHost::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<ScriptedHost::Request> ScriptedHost::messageBoxes() const
{
    std::lock_guard lock(mutex_);
    std::vector<Request> boxes;
    for (const auto& request : requests_)
        if (request.kind == Kind::MessageBox)
            boxes.push_back(request);
    return boxes;
}

std::vector<std::string> ScriptedHost::unexpected() const
{
    std::lock_guard lock(mutex_);
    return unexpected_;
}

std::string ScriptedHost::statusText(int part) const
{
    std::lock_guard lock(mutex_);
    // A part outside the four stored ones reads as empty.
    return part >= 0 && part < static_cast<int>(statusTexts_.size()) ? statusTexts_[part] : std::string();
}

int ScriptedHost::statusTextChanges() const
{
    std::lock_guard lock(mutex_);
    return statusTextChanges_;
}

int ScriptedHost::progressShown() const
{
    std::lock_guard lock(mutex_);
    return progressShown_;
}

int ScriptedHost::progressHidden() const
{
    std::lock_guard lock(mutex_);
    return progressHidden_;
}

int ScriptedHost::progressChanges() const
{
    std::lock_guard lock(mutex_);
    return progressChanges_;
}

bool ScriptedHost::waitCursor() const
{
    std::lock_guard lock(mutex_);
    return waitCursor_;
}

int ScriptedHost::waitCursorChanges() const
{
    std::lock_guard lock(mutex_);
    return waitCursorChanges_;
}

std::vector<std::pair<int, int>> ScriptedHost::beeps() const
{
    std::lock_guard lock(mutex_);
    return beeps_;
}

int ScriptedHost::wakeCalls() const
{
    std::lock_guard lock(mutex_);
    return wakeCalls_;
}

void ScriptedHost::clearRecord()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
    unexpected_.clear();
    // Only the record is cleared; the queued answers, the onWaitEvents action, allowUnscripted,
    // the wait-cursor state and the status texts stay.
    statusTextChanges_ = progressShown_ = progressHidden_ = progressChanges_ = 0;
    waitCursorChanges_ = wakeCalls_ = 0;
    beeps_.clear();
}

// Called with mutex_ held.
void ScriptedHost::recordUnexpected(const Request& request)
{
    std::string entry = std::string(kindName(request.kind)) + ": " + request.caption + ": " + request.text;
    unexpected_.push_back(entry);
    // With unscripted questions allowed, the entry is still recorded, but the test goes on.
    if (!allowUnscripted_)
        ADD_FAILURE() << "unscripted " << entry;
}

int ScriptedHost::messageBox(const MessageBoxRequest& request)
{
    std::function<int()> answer;
    {
        std::lock_guard lock(mutex_);
        Request record{Kind::MessageBox,      request.owner,   request.caption,
                       request.text,          request.buttons, request.icon,
                       request.defaultResult, request.topmost, {}};
        // The request is recorded even when it has no scripted answer.
        requests_.push_back(record);
        if (messageAnswers_.empty()) {
            recordUnexpected(record);
            return request.defaultResult;
        }
        answer = std::move(messageAnswers_.front());
        messageAnswers_.pop_front();
    }
    // Runs outside the lock, so an action can open another box or drive progress, either of which
    // locks mutex_ again.
    return answer();
}

bool ScriptedHost::fileDialog(Kind kind, std::deque<FileAnswer>& answers, FileDialogRequest& request)
{
    std::lock_guard lock(mutex_);
    // File dialogs record MSGRESULT_CANCEL as their default, matching the false they return when
    // unscripted.
    Request record{kind,          request.owner,    request.title, request.path, MsgButtons::Ok,
                   MsgIcon::None, MSGRESULT_CANCEL, false,         {},           request.typeIndex};
    requests_.push_back(record);
    if (answers.empty()) {
        recordUnexpected(record);
        return false;
    }
    FileAnswer answer = std::move(answers.front());
    answers.pop_front();
    // A nullopt answer acts as Cancel and leaves the request unchanged.
    if (!answer.path)
        return false;
    request.path = *answer.path;
    // A type index of 0 keeps the request's preselected type.
    if (answer.typeIndex > 0)
        request.typeIndex = answer.typeIndex;
    return true;
}

bool ScriptedHost::openFileDialog(FileDialogRequest& request)
{
    return fileDialog(Kind::OpenFile, openAnswers_, request);
}

bool ScriptedHost::saveFileDialog(FileDialogRequest& request)
{
    return fileDialog(Kind::SaveFile, saveAnswers_, request);
}

int ScriptedHost::valueDialog(WindowHandle owner, std::string_view title, std::span<ValueField> fields)
{
    ValueDialogScript script;
    {
        std::lock_guard lock(mutex_);
        // The fields are copied before the script may change them, so the record shows them as
        // they were passed in.
        Request record{Kind::ValueDialog,
                       owner,
                       std::string(title),
                       {},
                       MsgButtons::OkCancel,
                       MsgIcon::None,
                       MSGRESULT_CANCEL,
                       false,
                       {fields.begin(), fields.end()}};
        requests_.push_back(record);
        if (valueAnswers_.empty()) {
            recordUnexpected(record);
            // Unscripted, the dialog is cancelled.
            return 1;
        }
        script = std::move(valueAnswers_.front());
        valueAnswers_.pop_front();
    }
    return script(fields);
}

void ScriptedHost::progressShow(WindowHandle)
{
    std::lock_guard lock(mutex_);
    ++progressShown_;
}

void ScriptedHost::progressChanged()
{
    std::lock_guard lock(mutex_);
    ++progressChanges_;
}

void ScriptedHost::progressHide()
{
    std::lock_guard lock(mutex_);
    ++progressHidden_;
}

void ScriptedHost::waitEvents(std::chrono::milliseconds timeout)
{
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        action = onWaitEvents_;
    }
    // The action runs before the wait and outside the lock; PROGRESS_Cancel, for example, calls
    // back into progressChanged, which takes mutex_.
    if (action)
        action();
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, timeout, [this] { return wakePending_; });
    // As in the headless host, one wake ends one wait, and a wake that came early is kept until
    // then.
    wakePending_ = false;
}

void ScriptedHost::wake()
{
    {
        std::lock_guard lock(mutex_);
        wakePending_ = true;
        ++wakeCalls_;
    }
    woken_.notify_all();
}

void ScriptedHost::setWaitCursor(bool on)
{
    std::lock_guard lock(mutex_);
    waitCursor_ = on;
    ++waitCursorChanges_;
}

void ScriptedHost::setStatusText(int part, std::string_view text)
{
    std::lock_guard lock(mutex_);
    // A part out of range is dropped but still counted as a change.
    if (part >= 0 && part < static_cast<int>(statusTexts_.size()))
        statusTexts_[part] = text;
    ++statusTextChanges_;
}

void ScriptedHost::beep(int frequencyHz, int durationMs)
{
    std::lock_guard lock(mutex_);
    beeps_.emplace_back(frequencyHz, durationMs);
}
