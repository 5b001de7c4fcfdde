@ NAND programming routines for the ARM9 core of the NAND board (Thumb), run
@ the way flash routines are run: the host sets the stack pointer to 32 bytes
@ below the data buffer and the PC to an entry; every routine ends at the exit,
@ which leaves the image so that the host's stop window catches the core.
    .syntax unified
    .thumb
    .global _start

    .equ  NAND_REGS,   0x200B8000   @ controller registers
    .equ  NAND_DATA,   0x200A8000   @ data window
    .equ  NAND_CMD,    0x00
    .equ  NAND_ADDR,   0x04
    .equ  NAND_LOAD,   0x08
    .equ  NAND_OUT,    0x10
    .equ  NAND_IN,     0x14
    .equ  NAND_STATUS, 0x48
    .equ  PROGRAM_ERROR, 4
    .equ  ERASE_ERROR, 7            @ returned negated: the host shows "Unspecified error #7"

    .macro wait_ready               @ r0 = status once bit 0 (ready) is set
9:  ldr   r0, [r7, #NAND_STATUS]
    lsrs  r2, r0, #1
    bcc   9b
    .endm

    .macro page_address             @ column 0, then bits 0-7 and 8-15 of page r3
    movs  r0, #0
    str   r0, [r7, #NAND_ADDR]
    movs  r1, #0xFF
    movs  r0, r3
    ands  r0, r1
    str   r0, [r7, #NAND_ADDR]
    lsrs  r0, r3, #8
    ands  r0, r1
    str   r0, [r7, #NAND_ADDR]
    .endm

_start:
exit:   b     _start - 2            @ 0
        b     .                     @ 2: device description: not provided
        b     program               @ 4
        b     erase                 @ 6
        b     .                     @ 8: blank check: not provided
        b     .                     @ 10: RAM check: not provided
        b     exit                  @ 12: prepare hook: nothing to prepare
        b     exit                  @ 14: restore hook: nothing to restore
        b     .                     @ 16: CRC: not provided
        b     read                  @ 18

@ r3 = NAND byte offset (page aligned), r4 = byte count / 2, data in the buffer.
@ Whole pages only; stops with PROGRAM_ERROR when the controller reports a failed page.
program:
    ldr   r7, =NAND_REGS
    ldr   r6, =NAND_DATA
    add   r5, sp, #32
    lsrs  r3, r3, #9
    lsrs  r4, r4, #8
program_page:
    cmp   r4, #0
    beq   success
    movs  r0, #0x80
    str   r0, [r7, #NAND_CMD]
    page_address
    movs  r0, #0
    str   r0, [r7, #NAND_LOAD]
    movs  r1, #128
1:  ldmia r5!, {r0}
    str   r0, [r6]
    subs  r1, #1
    bne   1b
    movs  r0, #0xFF                 @ the first spare bytes, bad block marker included, stay erased
    movs  r1, #6
2:  strb  r0, [r6]
    subs  r1, #1
    bne   2b
    ldr   r0, =0x110                @ send the page, then the program confirm 0x10
    str   r0, [r7, #NAND_OUT]
    wait_ready
    lsrs  r0, r0, #4                @ bit 3: the page failed
    bcs   program_failed
    adds  r3, #1
    subs  r4, #1
    b     program_page
program_failed:
    movs  r0, #PROGRAM_ERROR
    b     exit

@ r0 = block count, r1 = first block. Stops with -ERASE_ERROR at a block the
@ controller reports as failed (a bad block), which must not be taken for erased.
erase:
    ldr   r7, =NAND_REGS
    movs  r4, r0
    lsls  r3, r1, #5                @ first page of the block
    movs  r5, #0xFF
erase_block:
    cmp   r4, #0
    beq   success
    movs  r0, #0x60
    str   r0, [r7, #NAND_CMD]
    movs  r0, r3
    ands  r0, r5
    str   r0, [r7, #NAND_ADDR]
    lsrs  r0, r3, #8
    ands  r0, r5
    str   r0, [r7, #NAND_ADDR]
    lsrs  r0, r3, #16
    ands  r0, r5
    str   r0, [r7, #NAND_ADDR]
    movs  r0, #0xD0
    str   r0, [r7, #NAND_CMD]
    wait_ready
    lsrs  r0, r0, #4                @ bit 3: the block failed
    bcs   erase_failed
    adds  r3, #32
    subs  r4, #1
    b     erase_block
erase_failed:
    movs  r0, #ERASE_ERROR
    rsbs  r0, r0, #0
    b     exit

@ r3 = NAND byte offset (page aligned), r4 = byte count / 2; the bytes go to the buffer.
read:
    ldr   r7, =NAND_REGS
    ldr   r6, =NAND_DATA
    add   r5, sp, #32
    lsrs  r3, r3, #9
    lsls  r4, r4, #1                @ bytes left
read_page:
    cmp   r4, #0
    beq   success
    movs  r0, #0x00
    str   r0, [r7, #NAND_CMD]
    page_address
    movs  r0, #0
    str   r0, [r7, #NAND_IN]
    wait_ready
    movs  r1, #1
    lsls  r1, r1, #9                @ bytes of the page
read_byte:
    ldrb  r0, [r6]
    strb  r0, [r5]
    adds  r5, #1
    subs  r4, #1
    beq   success
    subs  r1, #1
    bne   read_byte
    adds  r3, #1
    b     read_page

success:
    movs  r0, #0
    b     exit

    .ltorg
