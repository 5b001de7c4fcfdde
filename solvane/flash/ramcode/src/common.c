/* The routines every RAMCode image shares: program-and-compare, blank check,
 * RAM check and CRC. The family's hooks do the flash work. */
#include "ramcode/RamCodeFamily.h"

typedef volatile uint32_t reg32;

int ramcode_program(struct ramcode_program_block* block)
{
    int result = family_program(block);
    if (result != RAMCODE_OK)
        return result;
    const uint32_t* data = (const uint32_t*)block->buffer;
    reg32* flash = (reg32*)block->dest;
    for (uint32_t i = 0; i < block->units / 2; ++i) {
        if (flash[i] != data[i]) {
            block->buffer = (uint32_t)&flash[i];
            return RAMCODE_BLOCK_VERIFY;
        }
    }
    return RAMCODE_OK;
}

/* io[0]: start in, the first word that is not all ones out; io[1]: words in,
 * words left including that one out (0: blank). */
void ramcode_blank_check(uint32_t io[2])
{
    reg32* at = (reg32*)io[0];
    uint32_t left = io[1];
    uint32_t value = 0xFFFFFFFF;
    for (uint32_t pass = 1; left != 0; ++pass, ++at, --left) {
        value = *at;
        if (value != 0xFFFFFFFF)
            break;
        if ((pass & 0xFF) == 0)
            family_watchdog();
    }
    io[0] = value;
    io[1] = left;
}

/* Each word from start receives its own offset. A write that lands on the
 * image's first word instead means the RAM is smaller than asked and its
 * addresses wrap around; the read-back then ends at the first word that
 * does not hold its offset. */
uint32_t ramcode_ram_check(uint32_t image, uint32_t start, uint32_t count, uint32_t save)
{
    family_prepare(save);
    reg32* watched = (reg32*)(image & ~0xFFu);
    const uint32_t original = *watched;
    reg32* words = (reg32*)start;
    uint32_t offset = 0;
    for (; offset + 4 <= count; offset += 4) {
        words[offset / 4] = offset;
        if (*watched != original)
            break;
        if ((offset / 4 & 0xFF) == 0xFF)
            family_watchdog();
    }
    *watched = original;
    const uint32_t written = offset;
    for (offset = 0; offset < written; offset += 4) {
        if (words[offset / 4] != offset)
            break;
        if ((offset / 4 & 0xFF) == 0xFF)
            family_watchdog();
    }
    return offset;
}

/* The reflected table CRC, a nibble at a time (low nibble first) with a
 * 16-entry table built on the stack for the polynomial. */
uint32_t ramcode_crc(uint32_t crc, uint32_t start, uint32_t count, uint32_t poly)
{
    uint32_t table[16];
    for (uint32_t n = 0; n < 16; ++n) {
        uint32_t value = n;
        for (int bit = 0; bit < 4; ++bit)
            value = value & 1 ? value >> 1 ^ poly : value >> 1;
        table[n] = value;
    }
    const volatile uint8_t* at = (const volatile uint8_t*)start;
    for (uint32_t pass = 1; count != 0; ++pass, ++at, --count) {
        crc ^= *at;
        crc = crc >> 4 ^ table[crc & 0xF];
        crc = crc >> 4 ^ table[crc & 0xF];
        if ((pass & 0xFF) == 0)
            family_watchdog();
    }
    return crc;
}
