// Shows what a data file command opened: a new memory view on the image, or,
// when a project was opened in its place, the views in the project's mode.
#pragma once

#include "commands/ViewHost.h"

void showOpened(ViewHost& views, OpenedDataFile opened);
