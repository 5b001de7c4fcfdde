// A FlashReport that keeps what the flash layer reports, for tests.
#pragma once

#include "flash/FlashTarget.h"

#include <string>
#include <vector>

class CollectingReport final : public FlashReport {
public:
    void out(std::string_view text) override { lines.emplace_back(text); }
    void error(std::string_view text) override { errors.emplace_back(text); }
    bool hasError() override { return !errors.empty(); }
    bool cancelled() override { return false; }
    std::vector<std::string> lines, errors;
};
