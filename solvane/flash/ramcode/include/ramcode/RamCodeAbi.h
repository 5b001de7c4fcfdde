/* What the host and a RAMCode image agree on: where the entries sit, the
 * result codes, and the work RAM layout around the stack. Plain C, included
 * by the host library and by the target sources alike. */
#ifndef RAMCODE_RAMCODEABI_H
#define RAMCODE_RAMCODEABI_H

#include <stdint.h>

/* Entry offsets from the image start: 2-byte instructions. */
#define RAMCODE_ENTRY_EXIT 0
#define RAMCODE_ENTRY_DESCRIBE 2
#define RAMCODE_ENTRY_PROGRAM 4
#define RAMCODE_ENTRY_ERASE 6
#define RAMCODE_ENTRY_BLANK_CHECK 8
#define RAMCODE_ENTRY_RAM_CHECK 10
#define RAMCODE_ENTRY_PREPARE 12
#define RAMCODE_ENTRY_RESTORE 14
#define RAMCODE_ENTRY_CRC 16

/* An image is downloaded as part of one block of this size, and the stop
 * window of the run covers as much. */
#define RAMCODE_MAX_SIZE 2048
/* The prepare/restore save area: the bytes from the stack pointer at entry
 * up to the data buffer. */
#define RAMCODE_SAVE_AREA 32

/* Result codes of the program and erase entries; negative values are
 * algorithm-specific (the algorithm's error text names them). */
#define RAMCODE_OK 0
#define RAMCODE_BLOCK_VERIFY 1
#define RAMCODE_ITEM_VERIFY 2
#define RAMCODE_TIMEOUT 3
#define RAMCODE_PROGRAM_ERROR 4
#define RAMCODE_PROGRAM_1_OVER_0 5
#define RAMCODE_SECTOR_LOCKED 6
#define RAMCODE_ERASE_ERROR 7
#define RAMCODE_NO_FLASH 8
#define RAMCODE_UNSPECIFIED 9

/* Erase entry, R0: what to erase. */
#define RAMCODE_ERASE_CHIP 0
#define RAMCODE_ERASE_SECTOR 1

/* The program entry hands its registers to the family's program routine in
 * this block on the stack. On failure the routine stores the failing flash
 * address in `buffer`. */
struct ramcode_program_block {
    uint32_t buffer; /* data in RAM: the stack pointer at entry + RAMCODE_SAVE_AREA */
    uint32_t dest;   /* R3: first flash address */
    uint32_t units;  /* R4: number of 16-bit units */
    uint32_t r5, r6, r7;
};

/* The device description of a custom image (describe entry): a header and
 * the block regions of one chip. Region fields are little-endian whatever
 * the core's byte order. */
struct ramcode_device_header {
    uint8_t unit_shift; /* log2 of one chip's programming unit in bytes */
    uint8_t implicit_erase;
    uint8_t erases_sectors; /* the erase entry erases sectors */
    uint8_t erases_chip;    /* the erase entry erases the chip */
    uint8_t reserved;
    uint8_t chunks_cross_sectors; /* one program call may span sectors */
};
struct ramcode_block_region {
    uint32_t start; /* offset from the flash base; a region that starts earlier follows the previous one */
    uint32_t count; /* sectors */
    uint32_t size;  /* bytes per sector */
};

#endif
