@ Execute-in-place test program: Thumb code for ARMv4T and ARMv6-M/v7-M
@ alike, position independent. The whole image is programmed into flash;
@ the erase routine also runs from RAM.
    .syntax unified
    .thumb
    .global _start
_start:                     @ 0x00: Cortex-M vector table, for boards with flash at 0
    .word 0x20001000        @ initial MSP
    .word run + 1           @ reset: run from flash

    .org  0x08
    .thumb_func
erase_then_jump:            @ 0x08: sector erase of an AMD x16 chip, then into flash
    @ r4 = bank base, r5 = sector address, r6 = Thumb address to jump to
    bl    start_erase       @ the chip is busy from here on
    ldr   r0, =0x1234       @ what the status words executed as code change
    movs  r1, #3
    bx    r6
    .ltorg

    .thumb_func
start_erase:                @ r4 = bank base, r5 = sector address; uses r0-r3
    ldr   r1, =0xAAA        @ bus offset of unlock address 0x555
    adds  r1, r4
    ldr   r2, =0x554        @ bus offset of unlock address 0x2AA
    adds  r2, r4
    movs  r0, #0xAA
    movs  r3, #0x55
    strh  r0, [r1]
    strh  r3, [r2]
    movs  r0, #0x80
    strh  r0, [r1]
    movs  r0, #0xAA
    strh  r0, [r1]
    strh  r3, [r2]
    movs  r0, #0x30
    strh  r0, [r5]
    bx    lr
    .ltorg

    .org  0x40
    .thumb_func
run:                        @ 0x40: r0 = 1 + ... + 10, r2 = a literal, r7 = 0x5A
    movs  r0, #0
    movs  r1, #10
1:  adds  r0, r0, r1
    subs  r1, #1
    bne   1b
    ldr   r2, literal       @ a data read from flash
    movs  r7, #0x5A
    .org  0x50
stop:                       @ 0x50
    b     stop
    .org  0x54
literal:                    @ 0x54
    .word 0x12345678

    .org  0x60
    .thumb_func
reset_own_chip:             @ 0x60: code in flash writes its own chip: read array (r4 = bank base)
    movs  r0, #0xFF
    strh  r0, [r4]
    movs  r7, #0x77
own_stop:                   @ 0x66
    b     own_stop

    .org  0x80
sled:                       @ 0x80: 2048 instructions that change no register
    .rept 2048
    mov   r8, r8
    .endr
    movs  r7, #0x5A         @ 0x1080
sled_stop:                  @ 0x1082
    b     sled_stop

    .org  0x1090
    .thumb_func
timed_erase:                @ 0x1090: Cortex-M: r0 = SysTick cycles a sector erase takes while polled
    @ r4 = bank base, r5 = sector address
    ldr   r3, =0xE000E010   @ SYST_CSR
    ldr   r0, =0x00FFFFFF
    str   r0, [r3, #4]      @ SYST_RVR
    str   r0, [r3, #8]      @ SYST_CVR: cleared
    movs  r0, #5
    str   r0, [r3]          @ enabled, on the processor clock
    bl    start_erase
    ldr   r3, =0xE000E010
    ldr   r6, [r3, #8]
1:  ldrh  r0, [r5]          @ toggle polling
    ldrh  r1, [r5]
    cmp   r0, r1
    bne   1b
    ldr   r7, [r3, #8]
    subs  r0, r6, r7        @ SysTick counts down
timed_stop:
    b     timed_stop
    .ltorg
