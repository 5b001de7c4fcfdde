/*
 * Keeps the state of the one process-wide progress window. The PROGRESS_ functions edit a
 * ProgressSnapshot under progressMutex and then tell the installed UiHost, which can read the
 * state back through PROGRESS_GetSnapshot. Opens nest by count: only the outermost open resets the
 * snapshot and shows the window, and only the matching last close hides it. PROGRESS_RunWorker
 * runs work on its own thread, while the calling thread serves host events until done is reported.
 */
#include "uihost/Progress.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <type_traits>

namespace {

// Fallback period of the waiting loop; PROGRESS_Done wakes it at once.
constexpr std::chrono::milliseconds kWaitSlice{100};

// openCount counts nested opens; cancelCallback is cleared on each outermost open and on the last
// close.
struct ProgressState {
    int openCount = 0;
    ProgressSnapshot shown;
    std::function<void()> cancelCallback;
};

std::mutex progressMutex;
ProgressState progress;

std::string percentText(int64_t minimum, int64_t maximum, int64_t position)
{
    return std::to_string(PROGRESS_Percent(minimum, maximum, position)) + "%";
}

// Applies a change under the lock, then tells the host.
template <typename Change>
auto update(Change change)
{
    using Result = decltype(change(progress.shown));
    // The host is told only after the lock is released, so a host that reads PROGRESS_GetSnapshot
    // from progressChanged does not block on the non-recursive mutex.
    if constexpr (std::is_void_v<Result>) {
        {
            std::lock_guard lock(progressMutex);
            change(progress.shown);
        }
        UIHOST_Get().progressChanged();
    } else {
        Result result;
        {
            std::lock_guard lock(progressMutex);
            result = change(progress.shown);
        }
        UIHOST_Get().progressChanged();
        return result;
    }
}

}  // namespace

int PROGRESS_Percent(int64_t minimum, int64_t maximum, int64_t position)
{
    // Works in 64 bits, because for 0..INT_MAX at INT_MAX-1 the product (INT_MAX-1)*100 exceeds
    // int; the quotient truncates to 99. For -100..100 at 0, 100*100/200 gives 50. An empty range
    // shows 0 rather than dividing by zero.
    return maximum == minimum ? 0 : static_cast<int>((position - minimum) * 100 / (maximum - minimum));
}

bool PROGRESS_Open(WindowHandle owner, std::string_view title, std::string_view message, int flags)
{
    {
        std::lock_guard lock(progressMutex);
        // A nested open only counts; the window keeps its title, texts and cancelled flag.
        if (progress.openCount++ > 0)
            return true;
        ProgressSnapshot& shown = progress.shown;
        shown = ProgressSnapshot{};
        shown.open = true;
        shown.flags = flags;
        shown.title = title;
        shown.message = message;
        shown.percentText = percentText(shown.minimum, shown.maximum, shown.position);
        progress.cancelCallback = nullptr;
    }
    UIHOST_Get().progressShow(owner);
    return true;
}

void PROGRESS_Close()
{
    {
        std::lock_guard lock(progressMutex);
        // A close without an open is ignored, and an inner close only counts down.
        if (progress.openCount == 0 || --progress.openCount > 0)
            return;
        progress.shown.open = false;
        progress.cancelCallback = nullptr;
    }
    UIHOST_Get().progressHide();
}

void PROGRESS_SetTitle(std::string_view text)
{
    update([text](ProgressSnapshot& shown) { shown.title = text; });
}

void PROGRESS_SetMessage(std::string_view text)
{
    update([text](ProgressSnapshot& shown) { shown.message = text; });
}

void PROGRESS_SetDetail(std::string_view text)
{
    update([text](ProgressSnapshot& shown) { shown.detail = text; });
}

void PROGRESS_SetRange(int minimum, int maximum)
{
    // A reversed range is ignored; an equal minimum and maximum is allowed and shows 0%.
    if (maximum < minimum)
        return;
    update([=](ProgressSnapshot& shown) {
        shown.minimum = minimum;
        shown.maximum = maximum;
        // The position restarts at the new minimum.
        shown.position = minimum;
        shown.percentText = percentText(minimum, maximum, minimum);
    });
}

namespace {

// Returns the position before the change. Clamping in 64 bits keeps a large step from wrapping: at
// 18 in 10..20, Advance(INT_MAX) clamps 18+INT_MAX to 20 and returns 18.
int setPosition(ProgressSnapshot& shown, int64_t position)
{
    const int previous = shown.position;
    shown.position = static_cast<int>(std::clamp<int64_t>(position, shown.minimum, shown.maximum));
    shown.percentText = percentText(shown.minimum, shown.maximum, shown.position);
    return previous;
}

}  // namespace

int PROGRESS_SetPos(int position)
{
    return update([position](ProgressSnapshot& shown) { return setPosition(shown, position); });
}

int PROGRESS_Advance(int count)
{
    return update(
        [count](ProgressSnapshot& shown) { return setPosition(shown, static_cast<int64_t>(shown.position) + count); });
}

void PROGRESS_Cancel()
{
    std::function<void()> callback;
    {
        std::lock_guard lock(progressMutex);
        // With no window open, Cancel does nothing.
        if (!progress.shown.open)
            return;
        progress.shown.cancelled = true;
        // The callback is copied under the lock and run after the lock is released, so it may
        // itself call PROGRESS_ functions.
        callback = progress.cancelCallback;
    }
    UIHOST_Get().progressChanged();
    if (callback)
        callback();
}

void PROGRESS_SetCancelCallback(std::function<void()> callback)
{
    std::lock_guard lock(progressMutex);
    progress.cancelCallback = std::move(callback);
}

bool PROGRESS_Cancelled()
{
    std::lock_guard lock(progressMutex);
    // The flag counts only while a window is open; the next outermost open clears it by resetting
    // the snapshot.
    return progress.shown.open && progress.shown.cancelled;
}

void PROGRESS_Done()
{
    {
        std::lock_guard lock(progressMutex);
        progress.shown.done = true;
    }
    // Wakes the waiting loop of PROGRESS_RunWorker so it does not sleep out its slice.
    UIHOST_Get().wake();
}

void PROGRESS_RunWorker(const std::function<void()>& work)
{
    {
        std::lock_guard lock(progressMutex);
        // Cleared first, so a done left by an earlier worker does not end this wait at once.
        progress.shown.done = false;
    }
    // The thread reports done itself as well, so a worker that returns
    // without PROGRESS_Done cannot leave the user-interface thread waiting.
    std::jthread worker([&work] {
        work();
        PROGRESS_Done();
    });
    for (;;) {
        {
            std::lock_guard lock(progressMutex);
            if (progress.shown.done)
                break;
        }
        // The calling thread serves host events here, such as a Cancel press, and checks done
        // again at least every kWaitSlice.
        UIHOST_Get().waitEvents(kWaitSlice);
    }
}

bool PROGRESS_IsBusy()
{
    std::lock_guard lock(progressMutex);
    return progress.openCount > 0;
}

ProgressSnapshot PROGRESS_GetSnapshot()
{
    std::lock_guard lock(progressMutex);
    return progress.shown;
}
