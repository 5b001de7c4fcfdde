@ A firmware for the ARM7 board, linked at 0 where its flash holds the reset
@ vector: it counts for ever in the first word of the board's SRAM.
    .syntax unified
    .arm
    .global _start
_start:
    ldr   r1, =0x00200000
    mov   r0, #0
1:  add   r0, r0, #1
    str   r0, [r1]
    b     1b
