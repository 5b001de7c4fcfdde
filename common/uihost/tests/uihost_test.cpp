/*
 * Checks the UI host seam. The default host from UIHOST_Get answers every question with its
 * default and never waits for a user. A ScriptedHost makes itself the current host for its
 * lifetime and hands out queued answers in the order they are asked. It records each request, and
 * it either records or fails the test on questions nobody scripted.
 */
#include "uihost/ScriptedHost.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(UiHost, HeadlessHostTakesDefaultsAndNeverBlocks)
{
    UiHost& host = UIHOST_Get();
    MessageBoxRequest box;
    box.caption = "Caption";
    box.text = "Text";
    box.buttons = MsgButtons::YesNo;
    box.defaultResult = MSGRESULT_NO;
    // The headless message box echoes "caption: text" to stderr and returns defaultResult, here
    // MSGRESULT_NO, instead of asking anyone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.messageBox(box), MSGRESULT_NO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Text\n");

    FileDialogRequest file;
    EXPECT_FALSE(host.openFileDialog(file));
    EXPECT_FALSE(host.saveFileDialog(file));
    ValueField field;
    // The headless host refuses the value dialog with a nonzero code, while the scripted host
    // below returns 0 after storing the values.
    EXPECT_NE(host.valueDialog(nullptr, "Title", std::span(&field, 1)), 0);
}

TEST(UiHost, HeadlessWaitEventsReturnsOnWake)
{
    UiHost& host = UIHOST_Get();
    // The 10 ms delay gives waitEvents time to start blocking before wake is sent from this second
    // thread.
    std::thread waker([&host] {
        std::this_thread::sleep_for(10ms);
        host.wake();
    });
    // Would take an hour without the wake.
    host.waitEvents(std::chrono::hours(1));
    waker.join();
}

TEST(UiHost, ScriptedHostIsInstalledForItsLifetime)
{
    // Installation is scoped: the pointer seen before the block must come back once the
    // ScriptedHost is destroyed.
    UiHost* headless = &UIHOST_Get();
    {
        ScriptedHost host;
        EXPECT_EQ(&UIHOST_Get(), &host);
    }
    EXPECT_EQ(&UIHOST_Get(), headless);
}

TEST(UiHost, ScriptedHostAnswersInOrderAndRecords)
{
    ScriptedHost host;
    // Answers are queued per kind of question and used in order; std::nullopt scripts a cancelled
    // open dialog, which then returns false.
    host.answerMessageBox(MSGRESULT_YES);
    host.answerSaveFile("/tmp/out.hex", 2);
    host.answerOpenFile(std::nullopt);
    host.answerValueDialog(std::vector<int64_t>{0x100, 7});

    MessageBoxRequest box;
    box.caption = "C";
    box.text = "T";
    box.icon = MsgIcon::Question;
    EXPECT_EQ(UIHOST_Get().messageBox(box), MSGRESULT_YES);

    FileDialogRequest save;
    EXPECT_TRUE(UIHOST_Get().saveFileDialog(save));
    EXPECT_EQ(save.path, "/tmp/out.hex");
    EXPECT_EQ(save.typeIndex, 2);
    FileDialogRequest open;
    EXPECT_FALSE(UIHOST_Get().openFileDialog(open));

    ValueField fields[2];
    EXPECT_EQ(UIHOST_Get().valueDialog(nullptr, "V", fields), 0);
    EXPECT_EQ(fields[0].value, 0x100);
    EXPECT_EQ(fields[1].value, 7);

    auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "C");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Question);
    // requests counts questions of every kind, four here, while messageBoxes keeps only the
    // message boxes with their caption and icon.
    EXPECT_EQ(host.requests().size(), 4u);
    EXPECT_TRUE(host.unexpected().empty());
}

TEST(UiHost, ScriptedHostRecordsUnscriptedQuestions)
{
    ScriptedHost host;
    // With allowUnscripted the host returns the request's defaultResult and logs the question as
    // "message box: caption: text" instead of failing.
    host.allowUnscripted(true);
    MessageBoxRequest box;
    box.caption = "C";
    box.text = "T";
    box.defaultResult = MSGRESULT_CANCEL;
    EXPECT_EQ(UIHOST_Get().messageBox(box), MSGRESULT_CANCEL);
    ASSERT_EQ(host.unexpected().size(), 1u);
    EXPECT_EQ(host.unexpected()[0], "message box: C: T");
}

TEST(UiHost, ScriptedHostFailsTheTestOnUnscriptedQuestions)
{
    // Without allowUnscripted, an unscripted question is a nonfatal gtest failure naming the
    // dialog's title; the dialog itself still returns false.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedHost host;
            FileDialogRequest open;
            open.title = "Open data file";
            EXPECT_FALSE(UIHOST_Get().openFileDialog(open));
        },
        "unscripted open file dialog: Open data file");
}
