@ Test program for ARM7/ARM9/ARM11 cores, loaded at the start of RAM.
@ Offsets are fixed so tests can name the places where the core must stop.
    .syntax unified
    .arm
    .global _start
_start:                     @ 0x00: count to 100, store the count at [r1]
    mov   r0, #0
1:  add   r0, r0, #1
    cmp   r0, #100
    bne   1b
    str   r0, [r1]          @ 0x10
    ldr   r2, [r1]          @ 0x14
    .org  0x20
done:                       @ 0x20
    b     done

    .org  0x40              @ 0x40: Thumb routine, entered with bx
    .thumb
    movs  r0, #0
2:  adds  r0, #1
    cmp   r0, #50
    bne   2b
    .org  0x60
thumb_done:                 @ 0x60
    b     thumb_done

    .org  0x80              @ 0x80: jump to r4 (leaves a watched window)
    .arm
    bx    r4

    .org  0xA0              @ 0xA0: software interrupt
    swi   0x123456
    .org  0xA8
after_swi:
    b     after_swi

    .org  0xC0              @ 0xC0: tight Thumb loop counting in r0 forever
    .thumb
3:  adds  r0, #1
    b     3b

    .org  0xE0              @ 0xE0: call a compiled function: r0 = sum(1..r0), stack in r5
    .arm
    mov   sp, r5
    bl    sum_to
sum_done:                   @ 0xE8
    b     sum_done

    .org  0xF0              @ 0xF0: add one to the word at [r1], then set r0 to 1
    ldr   r3, [r1]
    add   r3, r3, #1
    str   r3, [r1]          @ 0xF8
    mov   r0, #1            @ 0xFC
inc_done:                   @ 0x100
    b     inc_done

    .org  0x120             @ 0x120: add one to the word at [r1], r2 times; two blocks a pass
4:  ldr   r3, [r1]
    add   r3, r3, #1
    str   r3, [r1]
    b     5f
5:  subs  r2, r2, #1
    bne   4b
    .org  0x140
count_done:                 @ 0x140
    b     count_done
