/*
 * Writes the progress window's state to a console stream. lineOf turns a snapshot into one line of
 * caption, percentage and detail, and changed() writes it in one of two ways: on a terminal, as a
 * single line rewritten in place; for files and pipes, as one new line per tenth of the range. The
 * last line written and the current phase are kept under mutex_. closed() ends a rewritten line
 * and forgets both, so the next window starts afresh.
 */
#include "uihost/ConsoleProgress.h"

#include <unistd.h>

namespace {

std::string lineOf(const ProgressSnapshot& shown, int percent)
{
    // The window's caption may span lines; the console shows it on one.
    std::string line = shown.message.empty() ? shown.title : shown.message;
    // Replaces line breaks in place, so a message of "A\nB" is shown as "A B".
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += ' ' + std::to_string(percent) + '%';
    if (!shown.detail.empty())
        line += "  " + shown.detail;
    return line;
}

}  // namespace

ConsoleProgress::ConsoleProgress(std::FILE* out, Style style) : out_(out), style_(style) {}

ConsoleProgress::Style ConsoleProgress::styleFor(std::FILE* out)
{
    // A terminal gets the line rewritten with \r, while a file or pipe would keep every rewrite,
    // so it gets whole lines instead.
    return isatty(fileno(out)) ? Style::UpdatingLine : Style::TenthLines;
}

void ConsoleProgress::changed(const ProgressSnapshot& shown)
{
    if (!shown.open)
        return;
    const int percent = PROGRESS_Percent(shown.minimum, shown.maximum, shown.position);
    const std::string line = lineOf(shown, percent);
    std::lock_guard lock(mutex_);
    if (style_ == Style::UpdatingLine) {
        // A snapshot that yields the same text as the last one writes nothing.
        if (line == lastLine_)
            return;
        // Back to the start of the line, the new text, the rest of the old one cleared.
        std::fprintf(out_, "\r%s\x1b[K", line.c_str());
        lastLine_ = line;
    } else {
        // The phase key is the message plus the range. A new message or range restarts the tenths,
        // so its first update is printed even when its tenth equals the last one shown.
        std::string phase = shown.message + '\n' + std::to_string(shown.minimum) + '-' + std::to_string(shown.maximum);
        if (phase != phase_) {
            phase_ = std::move(phase);
            lastTenth_ = -1;
        }
        const int tenth = percent / 10;
        if (tenth == lastTenth_)
            return;
        lastTenth_ = tenth;
        std::fprintf(out_, "%s\n", line.c_str());
    }
    std::fflush(out_);
}

void ConsoleProgress::closed()
{
    std::lock_guard lock(mutex_);
    // Only a rewritten line that was actually written needs ending with a newline.
    if (style_ == Style::UpdatingLine && !lastLine_.empty()) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    lastLine_.clear();
    phase_.clear();
    lastTenth_ = -1;
}
