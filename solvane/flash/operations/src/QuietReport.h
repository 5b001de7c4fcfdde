// A report that passes lines, errors and cancel on and keeps the progress
// window as it is: for steps that run without progress of their own inside
// a loop that shows its own (the blank checks of an erase step).
#pragma once

#include "flash/FlashTarget.h"

class QuietReport final : public FlashReport {
public:
    explicit QuietReport(FlashReport& inner) : inner_(inner) {}
    void out(std::string_view text) override { inner_.out(text); }
    void error(std::string_view text) override { inner_.error(text); }
    bool hasError() override { return inner_.hasError(); }
    bool cancelled() override { return inner_.cancelled(); }

private:
    FlashReport& inner_;
};
