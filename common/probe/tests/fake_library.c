/* A stand-in probe library with only a few functions. */
#include <VentrixARM.h>

int VENTRIXARM_GetDLLVersion(void)
{
    return 40812;
}
const char* VENTRIXARM_GetCompileDateTime(void)
{
    return "Dec 13 2026 18:00:00";
}
int VENTRIXARM_IsHalted(void)
{
    return 1;
}
