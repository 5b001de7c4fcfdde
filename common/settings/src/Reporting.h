// Hands engine messages to the installed reporters (settings/Report.h).
#pragma once

#include <string>
#include <vector>

// Messages gathered under an engine lock and delivered after it is released,
// so that a reporter that shows a box never blocks other threads' lookups.
struct PendingMessages {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

    ~PendingMessages();  // delivers them
};

// A text with a double quote or line break cannot be stored in a quoted
// value; such a text is reported and true returned.
bool refuseUnstorableText(const char* key, const char* text);
