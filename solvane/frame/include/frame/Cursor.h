// Nested wait cursor: the first CURSOR_Wait shows it, the matching last
// CURSOR_Restore puts the previous cursor back.
#pragma once

void CURSOR_Wait();
void CURSOR_Restore();
