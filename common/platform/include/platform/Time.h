// Millisecond clock and sleeping.
#pragma once

#include <cstdint>

// Milliseconds since the first call in the process (which returns 0); wraps modulo 2^32.
uint32_t TIME_GetMs();
void TIME_Sleep(uint32_t milliseconds);
