/*
 * Tests the message layer through the fixture's host. It covers how captions combine the short
 * name with a kind, which window owns error boxes, and what command-line mode does with boxes and
 * the exit code. It also checks that a second error report is dropped while a box is open, and
 * that status texts and the wait cursor reach the host only on change.
 */
#include "FrameFixture.h"
#include "frame/AppInfo.h"
#include "frame/Cursor.h"
#include "frame/Msg.h"
#include "frame/Status.h"

#include <array>

namespace {

using MsgTest = FrameFixture;

// Makes the command-line queue active with one harmless queued command.
void startCommandLine()
{
    // A true result from CMDLINE_Scan means the command-line queue is active.
    const std::array<const char*, 2> argv{"SolvaneARM", "-connect"};
    ASSERT_TRUE(CMDLINE_Scan(argv));
}

TEST_F(MsgTest, BoxCaptionFromShortNameAndKind)
{
    const std::string shortName(APP_SHORT_NAME);
    const std::pair<std::string_view, std::string> cases[] = {
        {"", shortName},
        {"Error", shortName + " Error"},
        {"Warning", shortName + " Warning"},
    };
    for (const auto& [kind, caption] : cases) {
        // When a box is shown, MSG_Box returns the queued answer, not the default YES.
        host.answerMessageBox(MSGRESULT_NO);
        EXPECT_EQ(MSG_Box(nullptr, "Sure?", kind, {MsgButtons::YesNo, MsgIcon::Question, true}, MSGRESULT_YES),
                  MSGRESULT_NO);
        const auto box = host.messageBoxes().back();
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.buttons, MsgButtons::YesNo);
        EXPECT_EQ(box.icon, MsgIcon::Question);
    }
}

TEST_F(MsgTest, ErrorAndWarningBoxesGoToTheMainWindow)
{
    int mainWindow = 0;
    int otherWindow = 0;
    // Error boxes with no owner go to the main window set here; an owner that is given is kept.
    MSG_SetMainWindow(&mainWindow);
    host.answerMessageBox(MSGRESULT_OK);
    host.answerMessageBox(MSGRESULT_OK);
    MSG_Error(nullptr, "failed");
    MSG_Warning(&otherWindow, "careful");
    MSG_SetMainWindow(nullptr);
    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, &mainWindow);
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(boxes[0].topmost);
    EXPECT_EQ(boxes[1].owner, &otherWindow);
    EXPECT_EQ(boxes[1].caption, std::string(APP_SHORT_NAME) + " Warning");
}

TEST_F(MsgTest, CommandLineSuppressesBoxes)
{
    startCommandLine();
    // In command-line mode no box appears and the default answer is returned. A warning leaves the
    // exit code at 0, an error sets it to 1, and both texts go to the log file.
    EXPECT_EQ(MSG_Box(nullptr, "Really?", "", {MsgButtons::YesNo, MsgIcon::Question, true}, MSGRESULT_YES),
              MSGRESULT_YES);
    MSG_Warning(nullptr, "Voltage low");
    EXPECT_EQ(CMDLINE_ExitCode(), 0) << "a warning does not stop the queue";
    MSG_Error(nullptr, "Flash did not erase");
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(CMDLINE_ExitCode(), 1);
    const std::string log = logFileText();
    EXPECT_TRUE(log.starts_with("Voltage low\r\n* ")) << log;
    EXPECT_TRUE(log.ends_with("\r\nFlash did not erase")) << log;
}

TEST_F(MsgTest, ReportErrorDropsSecondBoxWhileFirstIsOpen)
{
    // This callback runs while the first box is open, and the report it makes is dropped.
    host.answerMessageBox([] {
        MSG_ReportError("second failure");
        return MSGRESULT_OK;
    });
    MSG_ReportError("first failure");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "first failure");
    host.answerMessageBox(MSGRESULT_OK);
    MSG_ReportError("later failure");
    EXPECT_EQ(host.messageBoxes().size(), 2u);
}

TEST_F(MsgTest, StatusTextSentOnlyWhenChanged)
{
    // Repeated texts and the slot 3 and slot 4 calls add no change; only Connected and Ready reach
    // the host.
    STATUS_SetText("Connected", 1);
    STATUS_SetText("Connected", 1);
    STATUS_SetText("Ready", 0);
    STATUS_SetText({}, 3);
    STATUS_SetText("ignored", 4);
    EXPECT_EQ(host.statusTextChanges(), 2);
    EXPECT_EQ(host.statusText(1), "Connected");
    EXPECT_EQ(STATUS_GetText(0), "Ready");
    STATUS_SetText("", 0);
    STATUS_SetText("", 1);
    EXPECT_EQ(host.statusText(0), "");
}

TEST_F(MsgTest, WaitCursorNests)
{
    // Waits nest by count. An extra restore does nothing, and the host sees only two changes.
    CURSOR_Wait();
    CURSOR_Wait();
    CURSOR_Restore();
    EXPECT_TRUE(host.waitCursor());
    CURSOR_Restore();
    CURSOR_Restore();  // unbalanced restore changes nothing
    EXPECT_FALSE(host.waitCursor());
    EXPECT_EQ(host.waitCursorChanges(), 2);
}

}  // namespace
