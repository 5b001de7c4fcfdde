// The rows of the project window: name and value texts, with an empty row
// between groups. The window itself belongs to the program frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProjectRow {
    std::string name;
    std::string value;
    bool operator==(const ProjectRow&) const = default;
};

// What the window shows about the connection.
struct ProjectTargetState {
    bool connected = false;
    uint32_t flashSize = 0;  // detected or described size while connected
    int algorithm = 0;       // detected CFI algorithm (1, 2, 10 or 16) while connected
};

// The rows for the open project; empty when no project is open (the window
// then shows an empty, greyed list).
std::vector<ProjectRow> PROJECT_GetRows(const ProjectTargetState& target);
// Window title: "Project - <base name>", or "Project" when unnamed or closed.
std::string PROJECT_GetWindowTitle();
