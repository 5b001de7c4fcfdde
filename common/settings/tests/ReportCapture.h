// Collects what the settings engines report, for one test.
#pragma once

#include "settings/Report.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Routes the settings engines' error and warning reporters into two lists kept in one
// function-local static State, so the capture-less lambdas can reach them and reports from any
// thread land under one mutex. The constructor empties the lists before installing the reporters,
// and the destructor removes them by passing nullptr. errors() and warnings() return what was
// gathered and empty that list, so each check sees only reports made since the previous call. Two
// live captures would share the same lists.
class ReportCapture {
public:
    ReportCapture()
    {
        clear();
        SETTINGS_SetErrorReporter([](const char* text) { add(state().errors, text); });
        SETTINGS_SetWarningReporter([](const char* text) { add(state().warnings, text); });
    }
    ~ReportCapture()
    {
        SETTINGS_SetErrorReporter(nullptr);
        SETTINGS_SetWarningReporter(nullptr);
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::vector<std::string> errors() const { return take(state().errors); }
    std::vector<std::string> warnings() const { return take(state().warnings); }
    void clear()
    {
        std::lock_guard lock(state().mutex);
        state().errors.clear();
        state().warnings.clear();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> errors, warnings;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static void add(std::vector<std::string>& list, const char* text)
    {
        std::lock_guard lock(state().mutex);
        list.emplace_back(text);
    }
    // Returns and forgets what was gathered.
    static std::vector<std::string> take(std::vector<std::string>& list)
    {
        std::lock_guard lock(state().mutex);
        return std::exchange(list, {});
    }
};
