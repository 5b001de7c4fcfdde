// The probe library's C functions for code that calls them directly (the
// init sequence), forwarded to the table the target layer uses.
#include "target/Target.h"

#define SHIM_FORWARD(ret, name, params, args) \
    extern "C" ret VENTRIXARM_##name params { return TARGET_Api().name args; }
VENTRIXARM_FUNCTIONS(SHIM_FORWARD)
#undef SHIM_FORWARD
