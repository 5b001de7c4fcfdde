// The progress window as text, for runs that nobody watches on a display.
//
// On a terminal one line is rewritten in place while the work goes on; into a
// file or pipe a line is written each time the work passes another tenth, so
// that a log of the run stays short and readable.
#pragma once

#include "uihost/Progress.h"

#include <cstdio>
#include <mutex>
#include <string>

class ConsoleProgress {
public:
    enum class Style { UpdatingLine, TenthLines };

    ConsoleProgress(std::FILE* out, Style style);
    // UpdatingLine when out is a terminal, else TenthLines.
    static Style styleFor(std::FILE* out);

    // Called from any thread with the state just changed.
    void changed(const ProgressSnapshot& shown);
    // Ends the updating line when the window closes.
    void closed();

private:
    std::FILE* out_;
    Style style_;
    std::mutex mutex_;
    // What the last output showed: a new caption or range starts counting anew.
    std::string phase_;
    int lastTenth_ = -1;
    std::string lastLine_;
};
