/*
 * Exercises the log against the shared frame fixture: the text buffer, depth-based indentation of
 * operation lines, level gating, the summary box shown when the outermost operation ends, error
 * and warning boxes, and how the buffer trims itself when full. The fixture stands in for the
 * host. Tests read back the message boxes it was asked to show and queue answers ahead of the call
 * that shows a box. They set the clock through now and count disconnects and operation ends.
 * Settings go in through the fixture's settings map until a test switches to the INI file.
 */
#include "FrameFixture.h"
#include "LogBuffer.h"
#include "frame/AppInfo.h"
#include "settings/Ini.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using LogTest = FrameFixture;

// One nested operation touching every kind of line.
void runNestedOperation()
{
    // Per the table below, level 1 keeps only the title and the closing line, and level 3 adds
    // detail, Sub, the joined part line and Sub done. Deep and after need a higher level; they
    // show at 9.
    LOG_BeginOp("Op");
    LOG_Out("detail");
    LOG_BeginOp("Sub");
    LOG_Out("deep");
    // The three parts build one line, "Erasing sector 0, 1", at the depth of Sub, ended by the
    // next LOG_Out. Level 3 keeps it, although it drops the plain lines at that depth.
    LOG_Part("Erasing sector ");
    LOG_Part("0, ");
    LOG_Part("1");
    LOG_Out("after");
    LOG_EndOp("Sub done");
    // LOG_Done's text gets the elapsed time appended, 0.000 sec here because now never moves;
    // LOG_Finish then ends the outermost operation.
    LOG_Done("Finished");
    LOG_Finish();
}

TEST_F(LogTest, LineLayoutAndLevelGating)
{
    struct Case {
        int level;
        const char* text;
    };
    // Lines directly inside Op start with " - ", and lines inside Sub with four spaces and " - ".
    // The title has no prefix. The last two cases show the level clamped to 1 through 9.
    const Case cases[] = {
        {9, "Op\r\n - detail\r\n - Sub\r\n    - deep\r\n    - Erasing sector 0, 1\r\n    - after\r\n"
            "    - Sub done\r\n - Finished - Completed after 0.000 sec\r\n"},
        {1, "Op\r\n - Finished - Completed after 0.000 sec\r\n"},
        {3, "Op\r\n - detail\r\n - Sub\r\n    - Erasing sector 0, 1\r\n    - Sub done\r\n"
            " - Finished - Completed after 0.000 sec\r\n"},
        {-5, "Op\r\n - Finished - Completed after 0.000 sec\r\n"},  // <= 0 counts as 1
        {12, "Op\r\n - detail\r\n - Sub\r\n    - deep\r\n    - Erasing sector 0, 1\r\n    - after\r\n"
             "    - Sub done\r\n - Finished - Completed after 0.000 sec\r\n"},  // >= 10 counts as 9
    };
    // Each case ends with a summary box that has no queued answer; this lets those boxes through.
    host.allowUnscripted(true);
    for (const Case& c : cases) {
        settings["LOG/LogLevel"] = c.level;
        // Reopening gives each case an empty buffer, so the expected text starts at Op.
        LOG_OpenBuffer();
        runNestedOperation();
        EXPECT_EQ(LOG_GetText(), c.text) << "LogLevel " << c.level;
    }
}

TEST_F(LogTest, LevelComesFromTheSettingsFile)
{
    // Without the fixture's reader, the level comes from the INI file chosen next: 3 when the key
    // is missing, and 1 for 0 or below.
    LOG_SetSettingsReader(nullptr);
    INI_UseFile((folder / "SolvaneARM.ini").string().c_str());
    EXPECT_EQ(LOG_GetLevel(), 3) << "missing key";
    ASSERT_EQ(INI_SetInt("LOG", "LogLevel", 5), 0);
    EXPECT_EQ(LOG_GetLevel(), 5);
    ASSERT_EQ(INI_SetInt("LOG", "LogLevel", 0), 0);
    EXPECT_EQ(LOG_GetLevel(), 1);
    ASSERT_EQ(INI_SetInt("LOG", "LogLevel", -3), 0);
    EXPECT_EQ(LOG_GetLevel(), 1);

    // An unreadable level counts as the default, and is reported once
    // however many lines are gated.
    std::ofstream(folder / "SolvaneARM.ini", std::ios::binary) << "[LOG]\r\nLogLevel = abc\r\n";
    INI_UseFile((folder / "SolvaneARM.ini").string().c_str());
    host.allowUnscripted(true);
    // Close and reopen so that the text checked below holds only this run.
    LOG_CloseBuffer();
    LOG_OpenBuffer();
    runNestedOperation();
    EXPECT_EQ(LOG_GetLevel(), 3);
    EXPECT_NE(LOG_GetText().find(" - detail\r\n"), std::string::npos) << "level 2";
    EXPECT_EQ(LOG_GetText().find("deep"), std::string::npos) << "level 4";
    // Only boxes other than the Information summary are collected. There is exactly one "Expecting
    // a number" box, however many lines were gated.
    std::vector<std::string> texts;
    for (const ScriptedHost::Request& box : host.messageBoxes())
        if (box.icon != MsgIcon::Information)
            texts.push_back(box.text);
    EXPECT_EQ(texts, std::vector<std::string>{"Expecting a number"});
    // Detaching the file keeps later tests from reading this folder's settings.
    INI_UseFile(nullptr);
}

TEST_F(LogTest, SuccessfulOperationShowsTimedSummaryBox)
{
    // The clock moves from 5000 to 6234, so the box reports 1234 ms as "1.234 sec".
    now = 5000;
    LOG_BeginOp("Programming");
    now = 6234;
    LOG_Done("Programming done");
    host.answerMessageBox(MSGRESULT_OK);
    LOG_Finish();

    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Programming done - Completed after 1.234 sec");
    EXPECT_EQ(boxes[0].caption, APP_SHORT_NAME);
    EXPECT_EQ(boxes[0].icon, MsgIcon::Information);
    EXPECT_TRUE(boxes[0].topmost);
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(operationEnds, 1);
}

TEST_F(LogTest, TimingSurvivesClockWrap)
{
    // The clock wraps between begin and done. 0x00000100 - 0xFFFFFF00 in 32-bit unsigned
    // arithmetic is 0x200, which is 512 ms, shown as 0.512 sec.
    now = 0xFFFFFF00u;
    LOG_BeginOp("Op");
    now = 0x00000100u;
    // The second text goes on its own line in the box after the timed summary, and it is not
    // written to the log.
    LOG_DoneWith("Verify done", "CRC: 0x12345678");
    host.answerMessageBox(MSGRESULT_OK);
    LOG_Finish();
    EXPECT_EQ(host.messageBoxes().at(0).text, "Verify done - Completed after 0.512 sec\nCRC: 0x12345678");
    EXPECT_EQ(LOG_GetText().find("CRC"), std::string::npos) << "the extra text is for the box only";
}

TEST_F(LogTest, ErrorsEndInOneErrorBoxAndDisconnect)
{
    LOG_BeginOp("Erasing");
    // Each error becomes a " - ERROR: " line. The first text's trailing line feed is not doubled,
    // so the box joins the two texts with a single line feed.
    LOG_Error("Sector 3 did not erase\n");
    LOG_Error("Timeout");
    LOG_Done("Erase done");
    host.answerMessageBox(MSGRESULT_OK);
    LOG_EndOp("Erase finished");

    // Once errors are logged, neither the Done text nor the EndOp text reaches the log, and the
    // box lists the errors instead of the summary.
    EXPECT_EQ(LOG_GetText(), "Erasing\r\n - ERROR: Sector 3 did not erase\r\n - ERROR: Timeout\r\n");
    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Sector 3 did not erase\nTimeout");
    EXPECT_EQ(boxes[0].caption, std::string(APP_SHORT_NAME) + " Error");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
    // No AutoDisconnect is set here, yet ending with errors disconnects once.
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(operationEnds, 1);
}

TEST_F(LogTest, NestedOperationsShowOnlyTheOutermostBox)
{
    LOG_BeginOp("Auto");
    LOG_BeginOp("Erase");
    // Finishing the inner operation shows no box, counts no operation end and leaves no pending
    // summary.
    LOG_Done("Erase done");
    LOG_Finish();
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(operationEnds, 0);
    EXPECT_EQ(LOG_GetSummary(), "");
    LOG_Done("Auto done");
    host.answerMessageBox(MSGRESULT_OK);
    LOG_Finish();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(operationEnds, 1);
}

TEST_F(LogTest, OperationWithoutSummaryShowsNoBox)
{
    // An operation without a LOG_Done text still counts its end but shows no box.
    LOG_BeginOp("Connect");
    LOG_EndOp("Connected");
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(operationEnds, 1);
    LOG_EndOp("unbalanced end is ignored");
    EXPECT_EQ(LOG_Depth(), 0);
}

TEST_F(LogTest, AutoDisconnectAfterOutermostOperation)
{
    settings["OPERATION/AutoDisconnect"] = 1;
    // With AutoDisconnect set, only the end of the outer operation disconnects.
    LOG_BeginOp("Outer");
    LOG_BeginOp("Inner");
    LOG_Finish();
    EXPECT_EQ(disconnects, 0);
    LOG_Finish();
    EXPECT_EQ(disconnects, 1);
}

TEST_F(LogTest, WarningIsAlwaysWrittenAndShown)
{
    settings["LOG/LogLevel"] = 1;
    LOG_BeginOp("Op");
    LOG_BeginOp("Inner");
    // The warning box opens during LOG_Warn, so its answer is queued first. At level 1 the warning
    // is still written, at the inner depth and without its line feed. The empty EndOp texts write
    // nothing.
    host.answerMessageBox(MSGRESULT_OK);
    LOG_Warn("Low voltage\n");
    LOG_EndOp({});
    LOG_EndOp({});
    EXPECT_EQ(LOG_GetText(), "Op\r\n    - WARNING: Low voltage\r\n");
    EXPECT_EQ(host.messageBoxes().at(0).caption, std::string(APP_SHORT_NAME) + " Warning");
}

TEST_F(LogTest, OversizedSummaryKeepsFirstErrorsAndCountsTheRest)
{
    const std::string error(99, 'e');
    LOG_BeginOp("Op");
    for (int i = 0; i < 100; ++i)
        LOG_Error(error);
    host.answerMessageBox(MSGRESULT_OK);
    LOG_Finish();
    const std::string box = host.messageBoxes().at(0).text;
    // 40 texts with 39 line feeds take 40 × 99 + 39 = 3999 characters, and a 41st would reach
    // 4099. The other 60 are therefore only counted in the closing line.
    EXPECT_LE(box.size(), static_cast<size_t>(LOG_SUMMARY_SIZE - 1));
    EXPECT_TRUE(box.starts_with(error + "\n" + error));
    // 40 texts of 99 characters and their separators fit below 4032.
    EXPECT_TRUE(box.ends_with("\n... and 60 more errors (see the log)")) << box.substr(box.size() - 60);
}

TEST_F(LogTest, ErrorCountAccessors)
{
    LOG_BeginOp("Op");
    EXPECT_FALSE(LOG_HasError());
    // Setting the count makes LOG_HasError true. Setting it back to 0 clears it before LOG_Finish.
    LOG_SetErrorCount(2);
    EXPECT_TRUE(LOG_HasError());
    LOG_SetErrorCount(0);
    EXPECT_EQ(LOG_Depth(), 1);
    LOG_Finish();
}

TEST_F(LogTest, OverflowDropsOldestLines)
{
    // About 40000 characters in lines of 20 ("line 00000 ........\r\n").
    for (int i = 0; i < 2000; ++i) {
        char line[32];
        // The 19-character text fits the 32-byte buffer. 2000 such lines with their CRLF far
        // exceed the 32767 limit.
        std::snprintf(line, sizeof line, "line %05d ........", i);
        LOG_Out(line);
    }
    const std::string text = LOG_GetText();
    // The kept text stays within one line of the limit, with the oldest lines dropped whole and
    // the newest kept.
    EXPECT_LE(text.size(), 32767u);
    EXPECT_GT(text.size(), 32767u - 20) << "as many lines as fit are kept";
    EXPECT_TRUE(text.starts_with("line ")) << "lines are dropped whole";
    EXPECT_TRUE(text.ends_with("line 01999 ........\r\n"));
}

TEST_F(LogTest, OversizedSingleTextKeepsItsTail)
{
    std::string big;
    // This builds 3000 lines of 16 characters each once the line feed becomes CRLF: 48000
    // characters in a single call.
    for (int i = 0; i < 3000; ++i)
        big += "0123456789abc" + std::to_string(i % 10) + "\n";
    LOG_Out(big);
    const std::string text = LOG_GetText();
    EXPECT_LE(text.size(), 32767u);
    EXPECT_GT(text.size(), 32767u - 16) << "as many lines as fit are kept";
    EXPECT_TRUE(text.starts_with("0123456789abc")) << "the kept part starts with a whole line";
    // Only the tail of the single text is kept, cut at a line start. The final empty line is
    // LOG_Out's own line end after the text's trailing line feed.
    EXPECT_TRUE(text.ends_with("0123456789abc9\r\n\r\n"));
}

TEST_F(LogTest, ClosedBufferDropsOutputAndTakeTextReportsChanges)
{
    std::string text;
    // TakeText returns true and copies the text only when it changed since the last take. An empty
    // buffer and a repeated take both give false.
    EXPECT_FALSE(LOG_TakeText(text));
    LOG_Out("one");
    EXPECT_TRUE(LOG_TakeText(text));
    EXPECT_EQ(text, "one\r\n");
    EXPECT_FALSE(LOG_TakeText(text));
    // Output written after closing is dropped, so GetText reads empty.
    LOG_CloseBuffer();
    LOG_Out("dropped");
    EXPECT_EQ(LOG_GetText(), "");
}

TEST(LogBuffer, LineFeedsBecomeCrLf)
{
    // A lone line feed becomes CRLF, an existing CRLF is left alone, and text without line feeds
    // passes unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"a\n", "a\r\n"},
        {"a\r\n", "a\r\n"},
        {"a\nb\r\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"no line feed", "no line feed"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LOGBUFFER_ToCrlf(in), out) << in;
}

}  // namespace
