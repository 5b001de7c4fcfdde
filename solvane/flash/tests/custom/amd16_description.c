/* The device description of the tests' custom RAMCode, whose program and
 * erase routines are the CFI AMD ones for one x16 chip: the Am29LV160DB
 * (bottom boot block) of the test board, in four block regions. */
#include "ramcode/RamCodeFamily.h"

static const struct ramcode_device_header header = {
    .unit_shift = 2,
    .implicit_erase = 0,
    .erases_sectors = 1,
    .erases_chip = 0, /* the chip is erased sector by sector */
    .reserved = 0,
    .chunks_cross_sectors = 1,
};

static const struct ramcode_block_region regions[] = {
    {0x00000, 1, 0x4000},
    {0x04000, 2, 0x2000},
    {0x08000, 1, 0x8000},
    {0x10000, 31, 0x10000},
};

/* The image is linked at address 0, so an object's address is its offset
 * from the image start. */
uint32_t family_describe(uint32_t offsets[2])
{
    offsets[0] = (uint32_t)&header;
    offsets[1] = (uint32_t)regions;
    return sizeof regions / sizeof regions[0];
}
