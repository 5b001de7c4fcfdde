// The UI host of the Qt programs: message boxes, file dialogs, the value
// dialog, the progress window, the wait cursor and the status bar, all as
// widgets on the user-interface thread.
//
// A headless host (no display, or a scripted run that must never wait for a
// person) shows nothing: every box takes its default answer, file and value
// dialogs count as cancelled, and box texts go to stderr (information boxes
// such as the command-line help to stdout) and to the text sink; the progress
// window becomes text on stderr.
#pragma once

#include "uihost/UiHost.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

class ConsoleProgress;
class QEventLoop;
class ProgressWindow;

class QtUiHost final : public QObject, public UiHost {
    Q_OBJECT
public:
    explicit QtUiHost(bool headless, QObject* parent = nullptr);
    ~QtUiHost() override;

    bool headless() const { return headless_; }
    // Receives the texts of boxes a headless run answered on its own.
    void setHeadlessSink(std::function<void(std::string_view)> sink);
    // Shows the text of status bar part 0..3.
    void setStatusSink(std::function<void(int part, std::string_view text)> sink);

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

    // The progress window while it is shown (tests press its Cancel button).
    ProgressWindow* progressWindow() const;

private:
    bool fileDialog(FileDialogRequest& request, bool save);
    // Runs work on the user-interface thread and waits for it.
    void onUiThread(const std::function<void()>& work);

    bool headless_;
    std::function<void(std::string_view)> headlessSink_;
    std::function<void(int, std::string_view)> statusSink_;
    QPointer<ProgressWindow> progress_;
    std::unique_ptr<ConsoleProgress> console_;
    QEventLoop* waitLoop_ = nullptr;
    std::atomic<bool> wakePending_{false};
};
