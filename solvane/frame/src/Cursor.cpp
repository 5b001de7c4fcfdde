/*
 * Counts nested wait requests: the host cursor turns on at depth one, off back at zero.
 */
#include "frame/Cursor.h"

#include "uihost/UiHost.h"

namespace {

int waitDepth = 0;  // user-interface thread only

}  // namespace

void CURSOR_Wait()
{
    if (waitDepth++ == 0)
        UIHOST_Get().setWaitCursor(true);
}

void CURSOR_Restore()
{
    if (waitDepth > 0 && --waitDepth == 0)
        UIHOST_Get().setWaitCursor(false);
}
