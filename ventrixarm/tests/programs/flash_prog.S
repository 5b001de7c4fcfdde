@ Flash test program for ARM7/ARM9 cores, loaded at the start of RAM. Each
@ entry sets the stack from r5, calls a compiled routine and stops at a fixed
@ place with the routine's result in r0.
    .syntax unified
    .arm
    .global _start
_start:                     @ 0x00: amd_program(r0 = bank base, r1 = address, r2 = halfword)
    mov   sp, r5
    bl    amd_program
program_done:               @ 0x08
    b     program_done

    .org  0x10              @ 0x10: amd_erase(r0 = bank base, r1 = sector address)
    mov   sp, r5
    bl    amd_erase
erase_done:                 @ 0x18
    b     erase_done
