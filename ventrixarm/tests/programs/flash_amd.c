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

/* Programs `count` halfwords from `src` to `addr`, one word program each. */
int amd_program_words(uint32_t base, uint32_t addr, const uint16_t* src, uint32_t count)
{
    flash16* bank = (flash16*)base;
    flash16* dst = (flash16*)addr;
    for (uint32_t i = 0; i < count; ++i) {
        unlock(bank);
        bank[0x555] = 0xA0;
        dst[i] = src[i];
        if (wait_ready(dst + i) < 0) {
            bank[0] = 0xF0;
            return -1;
        }
    }
    return 0;
}

/* The same through the 32-halfword write buffer, one buffer page at a time. */
int amd_program_buffered(uint32_t base, uint32_t addr, const uint16_t* src, uint32_t count)
{
    flash16* bank = (flash16*)base;
    flash16* dst = (flash16*)addr;
    for (uint32_t i = 0; i < count;) {
        uint32_t n = 32 - (uint32_t)(dst + i) / 2 % 32;
        if (n > count - i)
            n = count - i;
        flash16* sector = dst + i;
        unlock(bank);
        *sector = 0x25;
        *sector = (uint16_t)(n - 1);
        for (uint32_t k = 0; k < n; ++k)
            dst[i + k] = src[i + k];
        *sector = 0x29;
        if (wait_ready(dst + i + n - 1) < 0) {
            unlock(bank);
            bank[0x555] = 0xF0;
            return -1;
        }
        i += n;
    }
    return 0;
}

/* CRC-32 (reflected, 0xEDB88320, start 0, no inversion) with a nibble table. */
uint32_t crc32_nibbles(const uint8_t* p, uint32_t n)
{
    uint32_t table[16];
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 4; ++k)
            c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    uint32_t crc = 0;
    while (n--) {
        crc ^= *p++;
        crc = (crc >> 4) ^ table[crc & 15];
        crc = (crc >> 4) ^ table[crc & 15];
    }
    return crc;
}
