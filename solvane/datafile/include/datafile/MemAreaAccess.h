// The access table that shows a memory image in a hex memory view.
#pragma once

#include "memview/MemAccessTable.h"

struct memarea;

// The table over a memory image (ctx is the memarea*). Writes become pending
// edits; release deletes the image, so the view owns the image it shows.
const MemAccessTable& MEMAREA_AccessTable();

// Whether a view with this table shows a memory image (a data window).
bool MEMAREA_IsAccessTable(const MemAccessTable* table);
