@ Test program for Cortex-M cores, loaded at address 0 (vector table first).
    .syntax unified
    .thumb
    .global _start
_start:
    .word 0x20001000        @ initial MSP
    .word reset + 1         @ reset handler
    .org  0x40
reset:                      @ 0x40: count to 100, store the count at [r1]
    movs  r0, #0
1:  adds  r0, #1
    cmp   r0, #100
    bne   1b
    str   r0, [r1]          @ 0x48
    ldr   r2, [r1]          @ 0x4A
    .org  0x50
done:                       @ 0x50
    b     done
    .org  0x60              @ 0x60: software breakpoint
    bkpt  #0x11
    .org  0x70              @ 0x70: call the compiled function: r0 = sum(1..r0)
    bl    sum_to
sum_done:                   @ 0x74
    b     sum_done
    .org  0x80              @ 0x80: tight loop
2:  adds  r0, #1
    b     2b
    .org  0x90              @ 0x90: add one to the word at [r1], then set r0 to 1
    ldr   r3, [r1]
    adds  r3, #1
    str   r3, [r1]          @ 0x94
    movs  r0, #1            @ 0x96
inc_done:                   @ 0x98
    b     inc_done
