/* Program and erase routines of the CFI NOR images. One source serves every
 * configuration, chosen when it is compiled:
 *   CFI_ALGO     1 AMD, 16 AMD with write buffer and DQ5, 2 Intel, 10 Intel
 *                with write buffer
 *   CFI_BUS      8 (one x8 chip), 16 (one x16 chip), 32 (two x16 chips side
 *                by side, chip 0 on the low half)
 *   CFI_VARIANT  1: the AMD x16 erase unlocks relative to the sector
 * Big-endian images are the same code built for a big-endian core: commands
 * are bus values, data moves in the target's own byte order.
 * No routine has a time limit of its own; a flash that never finishes is
 * caught by the host's run time-out. */
#include "ramcode/RamCodeFamily.h"

#ifndef CFI_VARIANT
#define CFI_VARIANT 0
#endif

#define AMD (CFI_ALGO == 1 || CFI_ALGO == 16)
#define BUFFERED (CFI_ALGO == 16 || CFI_ALGO == 10)

#if CFI_BUS == 8
typedef uint8_t unit_t;
#define LANES 0x01u /* the command byte on every chip's lane */
#elif CFI_BUS == 16
typedef uint16_t unit_t;
#define LANES (AMD ? 0x0101u : 0x0001u)
#else
typedef uint32_t unit_t;
#define LANES (AMD ? 0x01010101u : 0x00010001u)
#endif
typedef volatile unit_t bus_t;

#define CMD(c) ((unit_t)((c)*LANES))
#define UNIT_BYTES sizeof(unit_t)
/* One bit of every chip's status, on the chip's low byte. */
#define STATUS_BIT(b) ((unit_t)((1u << (b)) * (CFI_BUS == 32 ? 0x00010001u : 1u)))

/* Writes to the write buffer go 16 bus units at a time. */
#define BLOCK_UNITS 16

static void write_at(uint32_t address, unit_t value)
{
    *(bus_t*)address = value;
}

static unit_t read_at(uint32_t address)
{
    return *(bus_t*)address;
}

/* Erased flash needs no programming. */
static int all_ones(const unit_t* data, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (data[i] != (unit_t) ~(unit_t)0)
            return 0;
    }
    return 1;
}

#if AMD

#if CFI_BUS == 8
#define UNLOCK1 0xAAAAu
#define UNLOCK2 0x5555u
#elif CFI_BUS == 16
#define UNLOCK1 0xAAAAu
#define UNLOCK2 0x5554u
#else
#define UNLOCK1 0x15554u
#define UNLOCK2 0xAAA8u
#endif

static void unlock(uint32_t base)
{
    write_at(base + UNLOCK1, CMD(0xAA));
    write_at(base + UNLOCK2, CMD(0x55));
}

/* Toggle polling: two equal reads in a row end the embedded operation. With
 * the write buffer's algorithm DQ5 set while the data still toggles means the
 * chip exceeded its time limit: it then only takes reset. */
static int wait_done(uint32_t address)
{
    for (;;) {
        unit_t first = read_at(address);
        unit_t second = read_at(address);
        if (first == second)
            return 0;
#if CFI_ALGO == 16
        if (second & STATUS_BIT(5)) {
            first = read_at(address);
            second = read_at(address);
            if (first == second)
                return 0;
            write_at(address, CMD(0xF0));
            return -1;
        }
#endif
        family_watchdog();
    }
}

#define WRITE_BUFFER (BUFFERED && CFI_BUS == 16)

#if !WRITE_BUFFER
static int program_unit(uint32_t base, uint32_t address, unit_t data)
{
    unlock(base);
    write_at(base + UNLOCK1, CMD(0xA0));
    write_at(address, data);
    if (wait_done(address) != 0)
        return RAMCODE_PROGRAM_ERROR;
    return read_at(address) == data ? RAMCODE_OK : RAMCODE_ITEM_VERIFY;
}
#else
/* Write to buffer: 16 halfwords loaded at once, programmed by one command at
 * the sector address. */
static int program_block(uint32_t base, uint32_t sector, uint32_t address, const unit_t* data, uint32_t* failed)
{
    unlock(base);
    write_at(sector, CMD(0x25));
    write_at(sector, (unit_t)(BLOCK_UNITS - 1));
    for (int i = 0; i < BLOCK_UNITS; ++i)
        write_at(address + i * UNIT_BYTES, data[i]);
    write_at(sector, CMD(0x29));
    const uint32_t last = address + (BLOCK_UNITS - 1) * UNIT_BYTES;
    if (wait_done(last) != 0) {
        *failed = last;
        return RAMCODE_PROGRAM_ERROR;
    }
    for (int i = 0; i < BLOCK_UNITS; ++i) {
        if (read_at(address + i * UNIT_BYTES) != data[i]) {
            *failed = address + i * UNIT_BYTES;
            return RAMCODE_ITEM_VERIFY;
        }
    }
    return RAMCODE_OK;
}
#endif

/* A 0 in flash cannot become 1 by programming. */
static int first_1_over_0(uint32_t address, const unit_t* data, uint32_t count, uint32_t* failed)
{
    for (uint32_t i = 0; i < count; ++i) {
        if ((read_at(address + i * UNIT_BYTES) & data[i]) != data[i]) {
            *failed = address + i * UNIT_BYTES;
            return 1;
        }
    }
    return 0;
}

int family_program(struct ramcode_program_block* block)
{
    const uint32_t base = block->r5;
    const unit_t* data = (const unit_t*)block->buffer;
    const uint32_t count = block->units * 2 / UNIT_BYTES;
    uint32_t address = block->dest;
#if WRITE_BUFFER
    for (uint32_t done = 0; done < count; done += BLOCK_UNITS, address += BLOCK_UNITS * UNIT_BYTES) {
        const unit_t* block_data = data + done;
        if (first_1_over_0(address, block_data, BLOCK_UNITS, &block->buffer))
            return RAMCODE_PROGRAM_1_OVER_0;
        if (all_ones(block_data, BLOCK_UNITS))
            continue;
        int result = program_block(base, block->r6, address, block_data, &block->buffer);
        if (result != RAMCODE_OK)
            return result;
    }
#else
    for (uint32_t i = 0; i < count; ++i, address += UNIT_BYTES) {
        if (first_1_over_0(address, &data[i], 1, &block->buffer))
            return RAMCODE_PROGRAM_1_OVER_0;
        if (all_ones(&data[i], 1))
            continue;
        int result = program_unit(base, address, data[i]);
        if (result != RAMCODE_OK) {
            block->buffer = address;
            return result;
        }
    }
#endif
    return RAMCODE_OK;
}

int family_erase(uint32_t what, uint32_t base, uint32_t sector, uint32_t unused)
{
    (void)unused;
    if (what != RAMCODE_ERASE_SECTOR)
        return RAMCODE_UNSPECIFIED; /* chip erase runs on the host */
#if CFI_VARIANT == 1
    const uint32_t unlock_base = sector;
#else
    const uint32_t unlock_base = base;
#endif
    unlock(unlock_base);
    write_at(unlock_base + UNLOCK1, CMD(0x80));
    unlock(unlock_base);
    write_at(sector, CMD(0x30));
    return wait_done(sector) == 0 ? RAMCODE_OK : RAMCODE_ERASE_ERROR;
}

#else /* Intel */

#define READY STATUS_BIT(7)
#define ERROR_BITS ((unit_t)(0x7Eu * (CFI_BUS == 32 ? 0x00010001u : 1u)))
#define LOCKED STATUS_BIT(1)

/* Reads the status at address until every chip reports ready. */
static unit_t wait_ready(uint32_t address)
{
    unit_t status;
    while (((status = read_at(address)) & READY) != READY)
        family_watchdog();
    return status;
}

/* The outcome of one program or erase: 0, 1 to try again after the block's
 * lock bits were cleared, or the negative status. */
static int check_status(uint32_t address, unit_t status, int* retried)
{
    const unit_t errors = status & ERROR_BITS;
    if (errors == 0) {
        write_at(address, CMD(0xFF));
        return 0;
    }
    write_at(address, CMD(0x50));
    write_at(address, CMD(0xFF));
    if ((errors & LOCKED) && !*retried) {
        *retried = 1;
        write_at(address, CMD(0x60));
        write_at(address, CMD(0xD0));
        wait_ready(address);
        /* A failed unlock leaves sticky status bits that would hide why the
         * second attempt fails. */
        write_at(address, CMD(0x50));
        write_at(address, CMD(0xFF));
        return 1;
    }
    return -(int)(uint32_t)errors;
}

#if BUFFERED
static int program_block(uint32_t address, const unit_t* data)
{
    int retried = 0;
    for (;;) {
        write_at(address, CMD(0xE8));
        wait_ready(address);
        write_at(address, CMD(BLOCK_UNITS - 1));
        for (int i = 0; i < BLOCK_UNITS; ++i)
            write_at(address + i * UNIT_BYTES, data[i]);
        write_at(address, CMD(0xD0));
        const int result = check_status(address, wait_ready(address), &retried);
        if (result != 1)
            return result;
    }
}
#else
static int program_unit(uint32_t address, unit_t data)
{
    int retried = 0;
    for (;;) {
        write_at(address, CMD(0x10));
        write_at(address, data);
        const int result = check_status(address, wait_ready(address), &retried);
        if (result != 1)
            return result;
    }
}
#endif

int family_program(struct ramcode_program_block* block)
{
    const unit_t* data = (const unit_t*)block->buffer;
    const uint32_t count = block->units * 2 / UNIT_BYTES;
    uint32_t address = block->dest;
#if BUFFERED
    for (uint32_t done = 0; done < count; done += BLOCK_UNITS, address += BLOCK_UNITS * UNIT_BYTES) {
        if (all_ones(data + done, BLOCK_UNITS))
            continue;
        const int result = program_block(address, data + done);
#else
    for (uint32_t i = 0; i < count; ++i, address += UNIT_BYTES) {
        if (all_ones(&data[i], 1))
            continue;
        const int result = program_unit(address, data[i]);
#endif
        if (result != 0) {
            block->buffer = address;
            return result;
        }
    }
    return RAMCODE_OK;
}

int family_erase(uint32_t what, uint32_t base, uint32_t sector, uint32_t unused)
{
    (void)base;
    (void)unused;
    if (what != RAMCODE_ERASE_SECTOR)
        return RAMCODE_UNSPECIFIED; /* the Intel command set has no chip erase */
    int retried = 0;
    for (;;) {
        write_at(sector, CMD(0x20));
        write_at(sector, CMD(0xD0));
        const int result = check_status(sector, wait_ready(sector), &retried);
        if (result != 1)
            return result;
    }
}

#endif

/* External NOR flash needs no watchdog service and no target preparation. */
void family_watchdog(void) {}
void family_prepare(uint32_t save)
{
    (void)save;
}
void family_restore(uint32_t save)
{
    (void)save;
}
