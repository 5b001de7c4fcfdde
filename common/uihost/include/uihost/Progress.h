// The progress window state and the worker thread of long operations.
//
// The state lives here; the UI host shows it (progressShow/progressChanged/
// progressHide) and reads it through PROGRESS_GetSnapshot. A worker changes it
// from its own thread; every change is guarded by one lock.
#pragma once

#include "uihost/UiHost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Layout flags of PROGRESS_Open.
inline constexpr int PROGRESS_PERCENT_RIGHT = 1 << 0;
inline constexpr int PROGRESS_PERCENT_CENTER = 1 << 1;
inline constexpr int PROGRESS_MESSAGE_RIGHT = 1 << 2;
inline constexpr int PROGRESS_MESSAGE_CENTER = 1 << 3;
inline constexpr int PROGRESS_DETAIL_RIGHT = 1 << 5;
inline constexpr int PROGRESS_DETAIL_CENTER = 1 << 6;
inline constexpr int PROGRESS_CANCEL_BUTTON = 1 << 7;

struct ProgressSnapshot {
    bool open = false;
    int flags = 0;
    std::string title;
    std::string message;
    std::string detail;
    std::string percentText;  // "%d%%"
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    bool cancelled = false;
    bool done = false;
};

// Nested: the first open shows the window (and sets the busy flag), the last
// close hides it. Returns whether the window exists.
bool PROGRESS_Open(WindowHandle owner, std::string_view title, std::string_view message, int flags);
void PROGRESS_Close();
void PROGRESS_SetTitle(std::string_view text);
void PROGRESS_SetMessage(std::string_view text);
void PROGRESS_SetDetail(std::string_view text);
// Ignored when maximum < minimum; puts the position at minimum.
void PROGRESS_SetRange(int minimum, int maximum);
// Clamps into the range; returns the previous position.
int PROGRESS_SetPos(int position);
int PROGRESS_Advance(int count);
// Called when the user presses Cancel: sets the cancelled flag and calls the
// cancel callback.
void PROGRESS_Cancel();
void PROGRESS_SetCancelCallback(std::function<void()> callback);
bool PROGRESS_Cancelled();
// The worker's last call; wakes the waiting user-interface thread.
void PROGRESS_Done();
// Runs work in a new thread; the calling thread serves UI events until the
// worker is done, then joins it.
void PROGRESS_RunWorker(const std::function<void()>& work);
// True while the progress window is open (every menu item is greyed).
bool PROGRESS_IsBusy();
ProgressSnapshot PROGRESS_GetSnapshot();
// The share of the range done, in whole percent (0 for an empty range).
int PROGRESS_Percent(int64_t minimum, int64_t maximum, int64_t position);
