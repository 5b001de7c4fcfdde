// Host-side handlers of the CFI NOR algorithms: AMD command set (algorithms
// 1 and 16) and Intel command set (2 and 10).
#pragma once

#include "flash/AlgoHandlers.h"

extern const FlashHandlers kAmdHandlers;
extern const FlashHandlers kIntelHandlers;
