// The progress window of the flash programmer's operations: the progress
// state and worker thread (uihost/Progress.h) together with the operation's
// error state of the log.
#pragma once

#include "uihost/Progress.h"

// True while the current operation logged no error and Cancel was not pressed.
bool PROGRESS_Continue();
