// The program's name and version as its window, log and message boxes show
// them.
#pragma once

#include <string>

// "Ventrix GDB Server V4.08l": the caption of the program's boxes.
std::string GDBSERVER_Title();
// "Tavrin Ventrix GDB Server V4.08l": the window title and the log banner.
std::string GDBSERVER_Banner();
