/*
 * Tests ConsoleProgress by capturing its output in memory. Written holds the stream, and erasing
 * builds a snapshot of an erase over 0..40. Each test compares the exact text written for a series
 * of changed() and closed() calls in one of the two styles.
 */
#include "uihost/ConsoleProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Collects what a ConsoleProgress writes.
class Written {
public:
    // open_memstream grows its own buffer and updates buffer_ and size_ on flush and on close, so
    // both are freed only after fclose.
    Written() : file_(open_memstream(&buffer_, &size_)) {}
    ~Written()
    {
        std::fclose(file_);
        std::free(buffer_);
    }
    std::FILE* file() const { return file_; }
    std::string text()
    {
        // buffer_ and size_ are current only after a flush.
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

ProgressSnapshot erasing(int position, const char* detail = "")
{
    ProgressSnapshot shown;
    shown.open = true;
    shown.title = " Solvane";
    shown.message = "Erasing sectors ...";
    shown.detail = detail;
    shown.minimum = 0;
    shown.maximum = 40;
    shown.position = position;
    return shown;
}

TEST(ConsoleProgressTest, IntoAFileWritesALineEachTenth)
{
    Written out;
    ConsoleProgress progress(out.file(), ConsoleProgress::Style::TenthLines);
    // 41 positions over 0..40 cross 11 tenths, from 0% to 100%, so 11 lines are expected.
    for (int position = 0; position <= 40; ++position)
        progress.changed(erasing(position));
    progress.closed();

    std::string expected;
    for (int percent = 0; percent <= 100; percent += 10)
        expected += "Erasing sectors ... " + std::to_string(percent) + "%\n";
    EXPECT_EQ(out.text(), expected);
}

TEST(ConsoleProgressTest, ANewCaptionOrRangeCountsAgainFromItsStart)
{
    Written out;
    ConsoleProgress progress(out.file(), ConsoleProgress::Style::TenthLines);
    // Ends the erase at 100%, tenth 10.
    progress.changed(erasing(40));
    ProgressSnapshot programming = erasing(0);
    programming.message = "Programming ...";
    progress.changed(programming);
    programming.maximum = 80;  // same caption, new range
    // A new range under the same message is a new phase too, so 0% is printed again.
    progress.changed(programming);

    EXPECT_EQ(out.text(), "Erasing sectors ... 100%\nProgramming ... 0%\nProgramming ... 0%\n");
}

TEST(ConsoleProgressTest, OnATerminalOneLineIsRewrittenAndEndedAtClose)
{
    Written out;
    ConsoleProgress progress(out.file(), ConsoleProgress::Style::UpdatingLine);
    progress.changed(erasing(10, "Sector 1 of 4 selected (Sector 2, 0x10000)"));
    // Yields the same line as before, so nothing is written.
    progress.changed(erasing(10, "Sector 1 of 4 selected (Sector 2, 0x10000)"));  // nothing new
    // 20 of 40 is 50%; closed() then adds the newline after the last rewrite.
    progress.changed(erasing(20, "Sector 2 of 4 selected (Sector 3, 0x20000)"));
    progress.closed();

    EXPECT_EQ(out.text(), "\rErasing sectors ... 25%  Sector 1 of 4 selected (Sector 2, 0x10000)\x1b[K"
                          "\rErasing sectors ... 50%  Sector 2 of 4 selected (Sector 3, 0x20000)\x1b[K\n");
}

TEST(ConsoleProgressTest, ACaptionOfTwoLinesIsShownOnOne)
{
    Written out;
    ConsoleProgress progress(out.file(), ConsoleProgress::Style::TenthLines);
    ProgressSnapshot shown = erasing(0);
    shown.message = "Programming in fast mode\n(With use of RAM)";
    progress.changed(shown);
    EXPECT_EQ(out.text(), "Programming in fast mode (With use of RAM) 0%\n");
}

TEST(ConsoleProgressTest, AClosedWindowShowsNothing)
{
    Written out;
    ConsoleProgress progress(out.file(), ConsoleProgress::Style::UpdatingLine);
    ProgressSnapshot shown = erasing(20);
    shown.open = false;
    progress.changed(shown);
    // Nothing was written, so closed() adds no newline either.
    progress.closed();
    EXPECT_EQ(out.text(), "");
}

}  // namespace
