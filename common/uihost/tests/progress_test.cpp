/*
 * Tests the PROGRESS_ functions against a ScriptedHost, which the fixture installs for each test
 * and which records what the progress code told it. The progress state is global and outlives each
 * test, so TearDown closes every open a test leaves behind. The worker tests check that work runs
 * on its own thread, that a Cancel pressed while the caller waits stops it, and that a worker that
 * does not call PROGRESS_Done still lets RunWorker return.
 */
#include "uihost/Progress.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace {

class ProgressTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Each close removes one nested open.
        while (PROGRESS_IsBusy())
            PROGRESS_Close();
    }

    ScriptedHost host;
};

TEST_F(ProgressTest, PercentageAndClamping)
{
    struct Case {
        int minimum, maximum, position;
        int shownPosition;
        const char* percent;
    };
    // Each case sets the range first, which moves the position to the minimum, and then the
    // position. 150 and -5 are clamped to 100 and 0. -100..100 at 0 gives 100*100/200 = 50%.
    // 0..INT_MAX at INT_MAX-1 truncates to 99%.
    const Case cases[] = {
        {0, 100, 42, 42, "42%"},
        {0, 100, 150, 100, "100%"},
        {0, 100, -5, 0, "0%"},
        {0, 0, 0, 0, "0%"},
        {-100, 100, 0, 0, "50%"},
        {0, INT_MAX, INT_MAX - 1, INT_MAX - 1, "99%"},  // needs 64 bits
        {INT_MIN, INT_MAX, INT_MAX, INT_MAX, "100%"},
    };
    PROGRESS_Open(nullptr, "Programming", "Programming flash", PROGRESS_CANCEL_BUTTON | PROGRESS_PERCENT_CENTER);
    for (const Case& c : cases) {
        PROGRESS_SetRange(c.minimum, c.maximum);
        PROGRESS_SetPos(c.position);
        const ProgressSnapshot shown = PROGRESS_GetSnapshot();
        EXPECT_EQ(shown.position, c.shownPosition) << c.minimum << ".." << c.maximum << " @" << c.position;
        EXPECT_EQ(shown.percentText, c.percent) << c.minimum << ".." << c.maximum << " @" << c.position;
    }
    PROGRESS_Close();
}

TEST_F(ProgressTest, RangePositionAndTexts)
{
    // The flags, here 130, are stored as given.
    PROGRESS_Open(nullptr, "Title", "Message", 130);
    EXPECT_EQ(PROGRESS_GetSnapshot().percentText, "0%");
    PROGRESS_SetRange(10, 20);
    PROGRESS_SetRange(5, 4);  // ignored
    EXPECT_EQ(PROGRESS_GetSnapshot().minimum, 10);
    // Returns the previous position, the minimum set by SetRange(10, 20).
    EXPECT_EQ(PROGRESS_SetPos(15), 10);
    EXPECT_EQ(PROGRESS_Advance(3), 15);
    // 18 + INT_MAX is clamped to the maximum 20, and the previous position 18 is returned.
    EXPECT_EQ(PROGRESS_Advance(INT_MAX), 18);
    EXPECT_EQ(PROGRESS_GetSnapshot().position, 20);
    PROGRESS_SetDetail("Sector 4");
    PROGRESS_SetMessage("Verifying");
    PROGRESS_SetTitle("Verify");
    const ProgressSnapshot shown = PROGRESS_GetSnapshot();
    EXPECT_EQ(shown.title, "Verify");
    EXPECT_EQ(shown.message, "Verifying");
    EXPECT_EQ(shown.detail, "Sector 4");
    EXPECT_EQ(shown.flags, 130);
    EXPECT_GT(host.progressChanges(), 0);
    PROGRESS_Close();
}

TEST_F(ProgressTest, NestedOpenSharesOneWindow)
{
    EXPECT_FALSE(PROGRESS_IsBusy());
    EXPECT_TRUE(PROGRESS_Open(nullptr, "Outer", "", 130));
    // Cancels the outer window, so the inner open must keep this flag.
    PROGRESS_Cancel();
    EXPECT_TRUE(PROGRESS_Open(nullptr, "Inner", "", 129));
    EXPECT_EQ(PROGRESS_GetSnapshot().title, "Outer");
    EXPECT_TRUE(PROGRESS_Cancelled()) << "the inner request keeps the window and its state";
    PROGRESS_Close();
    EXPECT_TRUE(PROGRESS_IsBusy());
    PROGRESS_Close();
    EXPECT_FALSE(PROGRESS_IsBusy());
    EXPECT_FALSE(PROGRESS_Cancelled()) << "no window, not cancelled";
    // Two opens and two closes show and hide the window once each.
    EXPECT_EQ(host.progressShown(), 1);
    EXPECT_EQ(host.progressHidden(), 1);
    PROGRESS_Open(nullptr, "Again", "", 130);
    EXPECT_FALSE(PROGRESS_Cancelled()) << "a new window starts uncancelled";
    PROGRESS_Close();
}

TEST_F(ProgressTest, WorkerRunsInItsOwnThreadUntilCancelled)
{
    PROGRESS_Open(nullptr, "Erase", "Erasing", 130);
    PROGRESS_SetRange(0, 1000000);
    const auto caller = std::this_thread::get_id();
    std::thread::id workerThread;
    int steps = 0;
    // The view presses Cancel while the caller serves events.
    host.onWaitEvents([] { PROGRESS_Cancel(); });
    // The caller waits inside PROGRESS_RunWorker, so its first waitEvents presses Cancel, and the
    // worker stops at its next check, before a million steps.
    PROGRESS_RunWorker([&] {
        workerThread = std::this_thread::get_id();
        while (!PROGRESS_Cancelled() && steps < 1000000) {
            ++steps;
            PROGRESS_Advance(1);
            std::this_thread::yield();
        }
        PROGRESS_Done();
    });
    // The values the worker set are read only after RunWorker has joined its thread.
    EXPECT_NE(workerThread, caller);
    EXPECT_LT(steps, 1000000);
    EXPECT_TRUE(PROGRESS_Cancelled());
    EXPECT_TRUE(PROGRESS_GetSnapshot().done);
    // PROGRESS_Done woke the waiting loop at least once.
    EXPECT_GE(host.wakeCalls(), 1);
    PROGRESS_Close();
}

TEST_F(ProgressTest, WorkerThatForgetsDoneStillReturns)
{
    bool ran = false;
    // No window is open; RunWorker runs without one, and the done that its thread reports ends the
    // wait.
    PROGRESS_RunWorker([&ran] { ran = true; });
    EXPECT_TRUE(ran);
    // A second worker in the same window runs although the first one set done.
    int second = 0;
    // RunWorker clears done first, so the done left by the first worker does not end this one
    // early.
    PROGRESS_RunWorker([&second] {
        second = 1;
        PROGRESS_Done();
    });
    EXPECT_EQ(second, 1);
}

}  // namespace
