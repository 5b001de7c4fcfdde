/*
 * Chooses the UiHost that the rest of the program talks to. UIHOST_Get returns the host installed
 * by UIHOST_Set, or a built-in headless host when none is set. The headless host answers every
 * question at once with its default and drops progress and status changes. Its waitEvents and wake
 * pair through a condition variable, so the progress worker loop still works without a display.
 */
#include "uihost/UiHost.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// Host for runs without a display: nothing blocks, every question takes its
// default answer and the text goes to stderr so that it is not lost.
class HeadlessHost final : public UiHost {
public:
    int messageBox(const MessageBoxRequest& request) override
    {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultResult;
    }

    bool openFileDialog(FileDialogRequest&) override { return false; }
    bool saveFileDialog(FileDialogRequest&) override { return false; }

    // Returns non-zero, the Cancel result, so no entered value is taken.
    int valueDialog(WindowHandle, std::string_view, std::span<ValueField>) override { return 1; }

    void progressShow(WindowHandle) override {}
    void progressChanged() override {}
    void progressHide() override {}

    void waitEvents(std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, timeout, [this] { return wakePending_; });
        // A pending wake ends exactly one wait, and a wake that came before the wait is not lost.
        wakePending_ = false;
    }

    void wake() override
    {
        {
            std::lock_guard lock(mutex_);
            wakePending_ = true;
        }
        woken_.notify_all();
    }

    void setWaitCursor(bool) override {}
    void setStatusText(int, std::string_view) override {}
    void beep(int, int) override {}

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wakePending_ = false;
};

HeadlessHost& headlessHost()
{
    // Built on first use and shared by every caller that finds no installed host.
    static HeadlessHost host;
    return host;
}

std::atomic<UiHost*> installedHost{nullptr};

}  // namespace

UiHost& UIHOST_Get()
{
    // Acquire pairs with the release in UIHOST_Set, so a host fully built before it was set is
    // seen whole here.
    UiHost* host = installedHost.load(std::memory_order_acquire);
    return host ? *host : headlessHost();
}

void UIHOST_Set(UiHost* host)
{
    installedHost.store(host, std::memory_order_release);
}
