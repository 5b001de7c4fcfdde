/*
 * Work goes on only while no error is logged and nothing is cancelled.
 */
#include "frame/Progress.h"

#include "frame/Log.h"

bool PROGRESS_Continue()
{
    return !LOG_HasError() && !PROGRESS_Cancelled();
}
