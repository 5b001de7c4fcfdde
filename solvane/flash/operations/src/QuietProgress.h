// Keeps the progress window as it is while a step runs that reports
// progress of its own: lines, errors and cancel pass on to the target's
// report, progress goes nowhere. For steps inside a loop that shows its own
// progress (the blank checks and zero programming of an erase step).
#pragma once

#include "flash/FlashTarget.h"

class QuietProgress final : public FlashReport {
public:
    explicit QuietProgress(FlashTarget& t) : target_(t), inner_(*t.report) { target_.report = this; }
    ~QuietProgress() override { target_.report = &inner_; }
    QuietProgress(const QuietProgress&) = delete;
    QuietProgress& operator=(const QuietProgress&) = delete;

    void out(std::string_view text) override { inner_.out(text); }
    void error(std::string_view text) override { inner_.error(text); }
    bool hasError() override { return inner_.hasError(); }
    bool cancelled() override { return inner_.cancelled(); }

private:
    FlashTarget& target_;
    FlashReport& inner_;
};
