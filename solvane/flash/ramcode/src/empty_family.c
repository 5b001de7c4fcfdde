/* A family without flash routines: linked with the frame alone, an image
 * offers the blank check, RAM check and CRC of every core kind's frame. */
#include "ramcode/RamCodeFamily.h"

int family_program(struct ramcode_program_block* block)
{
    (void)block;
    return RAMCODE_UNSPECIFIED;
}

int family_erase(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3)
{
    (void)r0;
    (void)r1;
    (void)r2;
    (void)r3;
    return RAMCODE_UNSPECIFIED;
}

void family_watchdog(void) {}
void family_prepare(uint32_t save)
{
    (void)save;
}
void family_restore(uint32_t save)
{
    (void)save;
}
