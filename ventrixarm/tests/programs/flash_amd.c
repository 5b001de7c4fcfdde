/* AMD command set flash routines for the test program (one x16 chip). They
 * poll the chip until its embedded operation ends and return the number of
 * polls it took, or -1 when the chip reports a failure. */
#include <stdint.h>

typedef volatile uint16_t flash16;

/* DQ6 toggles on every read while the chip is busy; DQ5 set while it still
 * toggles means the chip ran into its time limit. */
static int wait_ready(flash16* at)
{
    for (int polls = 1;; ++polls) {
        uint16_t a = *at, b = *at;
        if (a == b)
            return polls;
        if (a & 0x20) {
            a = *at, b = *at;
            return a == b ? polls : -1;
        }
    }
}

static void unlock(flash16* bank)
{
    bank[0x555] = 0xAA;
    bank[0x2AA] = 0x55;
}

int amd_program(uint32_t base, uint32_t addr, uint16_t value)
{
    flash16* bank = (flash16*)base;
    flash16* at = (flash16*)addr;
    unlock(bank);
    bank[0x555] = 0xA0;
    *at = value;
    int polls = wait_ready(at);
    if (polls < 0)
        bank[0] = 0xF0;
    return polls >= 0 && *at == value ? polls : -1;
}

int amd_erase(uint32_t base, uint32_t sector)
{
    flash16* bank = (flash16*)base;
    flash16* at = (flash16*)sector;
    unlock(bank);
    bank[0x555] = 0x80;
    unlock(bank);
    *at = 0x30;
    int polls = wait_ready(at);
    if (polls < 0)
        bank[0] = 0xF0;
    return polls;
}
