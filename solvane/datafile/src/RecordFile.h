// The record loop that the Intel HEX and S-record readers share: the image
// lock, the text window, the check of the first character, one record per
// line, and errors that name their line.
#pragma once

#include "InputFile.h"
#include "MemAreaImpl.h"
#include "RecordText.h"
#include "TextWindow.h"
#include "datafile/MemArea.h"

#include <string>

struct RecordFileTraits {
    char firstChar;  // every file of the format starts with it
    const char* allocFailedText;
    const char* wrongFormatText;
    bool skipsBlankSpace;  // blank space may stand between records
};

template <typename Parser>
int readRecordFile(memarea& image, InputFile& input, std::string& errorText, const DataProgress& progress,
                   const RecordFileTraits& traits)
{
    MemAreaLock hold(image);
    if (!hold) {
        errorText = kImageBusyText;
        return -1;
    }
    TextWindow window(input);
    Parser parser{image, window, progress};
    auto fail = [&](int result, const std::string& text) {
        errorText = window.lineError(text);
        return result;
    };
    if (!window.allocate()) {
        return fail(-3, traits.allocFailedText);
    }
    if (!window.refill()) {
        return fail(-1, kReadErrorText);
    }
    if (window.peek() != traits.firstChar) {
        return fail(-4, traits.wrongFormatText);
    }
    for (;;) {
        if (!(traits.skipsBlankSpace ? window.skipWhiteSpace() : window.refill())) {
            return fail(-1, kReadErrorText);
        }
        if (window.atEnd() || window.peek() == TextWindow::kCtrlZ) {
            break;
        }
        if (std::string error = parser.parseRecord(); !error.empty()) {
            return fail(-5, error);
        }
        if (!window.takeLineEnd() && !window.atEnd() && window.peek() != TextWindow::kCtrlZ) {
            return fail(-5, kExpectedLineEndText);
        }
    }
    image.changeCount = 0;
    return 0;
}
