/*
 * Tests that PROGRESS_Continue turns false once an error is logged or the window is cancelled, and
 * that a worker's log output and errors land in the current operation.
 */
#include "FrameFixture.h"
#include "frame/Progress.h"

namespace {

class ProgressTest : public FrameFixture {
protected:
    // Closes every progress window a test left open, one per call, before the fixture's own
    // teardown.
    void TearDown() override
    {
        while (PROGRESS_IsBusy())
            PROGRESS_Close();
        FrameFixture::TearDown();
    }
};

TEST_F(ProgressTest, ContinueStopsAtErrorOrCancel)
{
    int callbacks = 0;
    PROGRESS_Open(nullptr, "T", "M", 130);
    PROGRESS_SetCancelCallback([&callbacks] { ++callbacks; });
    EXPECT_TRUE(PROGRESS_Continue());
    // A logged error stops the run. The count is then cleared so that the cancel check stands
    // alone, and the cancel callback runs once.
    LOG_Error("failure");
    EXPECT_FALSE(PROGRESS_Continue());
    LOG_SetErrorCount(0);
    PROGRESS_Cancel();
    EXPECT_FALSE(PROGRESS_Continue());
    EXPECT_EQ(callbacks, 1);
    PROGRESS_Close();
}

TEST_F(ProgressTest, WorkerErrorsReachTheOperation)
{
    LOG_BeginOp("Program");
    PROGRESS_Open(nullptr, "Program", "", 130);
    PROGRESS_RunWorker([] {
        LOG_Out("from the worker");
        LOG_Error("write failed");
        PROGRESS_Done();
    });
    EXPECT_TRUE(LOG_HasError());
    EXPECT_FALSE(PROGRESS_Continue());
    PROGRESS_Close();
    host.answerMessageBox(MSGRESULT_OK);
    LOG_Finish();
    EXPECT_EQ(host.messageBoxes().at(0).text, "write failed");
    EXPECT_NE(LOG_GetText().find(" - from the worker\r\n"), std::string::npos);
}

}  // namespace
