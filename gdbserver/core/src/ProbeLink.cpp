/*
 * Keeps a per-thread count of live QuietProbeErrors scopes; active() is true while any of them
 * exists.
 */
#include "gdbserver/ProbeLink.h"

namespace {

thread_local int quietProbeErrors = 0;

}  // namespace

QuietProbeErrors::QuietProbeErrors()
{
    ++quietProbeErrors;
}

QuietProbeErrors::~QuietProbeErrors()
{
    --quietProbeErrors;
}

bool QuietProbeErrors::active()
{
    return quietProbeErrors > 0;
}
