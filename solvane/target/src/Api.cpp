/*
 * Keeps an optionally installed probe function table; TARGET_Api returns it, falling back to
 * PROBE_Api() while none is installed.
 */
#include "target/Target.h"

#include "probe/VentrixArmBinding.h"

#include <atomic>

namespace {

std::atomic<const VentrixArm*> installed{nullptr};

}  // namespace

void TARGET_UseApi(const VentrixArm* api)
{
    installed = api;
}

const VentrixArm& TARGET_Api()
{
    const VentrixArm* api = installed;
    return api ? *api : PROBE_Api();
}
