/* What a family's RAMCode sources provide to the shared frame. Every hook is
 * a plain function; a family that needs nothing returns at once. */
#ifndef RAMCODE_RAMCODEFAMILY_H
#define RAMCODE_RAMCODEFAMILY_H

#include "ramcode/RamCodeAbi.h"

/* Programs block->units * 2 bytes from block->buffer to block->dest; the
 * frame compares them afterwards. A result code of RamCodeAbi.h. */
int family_program(struct ramcode_program_block* block);
/* Erases the sector (r0 = RAMCODE_ERASE_SECTOR) or the chip; r1..r3 are the
 * erase parameters of the algorithm. A result code. */
int family_erase(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3);
/* Services the watchdog; called every 256 passes of the frame's loops. */
void family_watchdog(void);
/* Make the target ready for flash work and undo that, keeping what they
 * change in the RAMCODE_SAVE_AREA bytes at save. */
void family_prepare(uint32_t save);
void family_restore(uint32_t save);

/* Custom images only (built with RAMCODE_DESCRIBES_DEVICE): the device
 * description. Returns the number of block regions and stores the offsets
 * from the image start of the struct ramcode_device_header (offsets[0]) and
 * of the first struct ramcode_block_region (offsets[1]). */
uint32_t family_describe(uint32_t offsets[2]);

#endif
