// The memory viewer's name and version as captions and boxes show them.
#pragma once

#include <string>

// "Ostrel V4.08l": the product name and the version.
std::string OSTREL_ProgramName();
// "Tavrin Ostrel V4.08l": the main window's title.
std::string OSTREL_MainTitle();
