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

    .org  0x20              @ 0x20: amd_program_words(r0 = base, r1 = address, r2 = source, r3 = halfwords)
    mov   sp, r5
    bl    amd_program_words
words_done:                 @ 0x28
    b     words_done

    .org  0x30              @ 0x30: amd_program_buffered(r0 = base, r1 = address, r2 = source, r3 = halfwords)
    mov   sp, r5
    bl    amd_program_buffered
buffered_done:              @ 0x38
    b     buffered_done

    .org  0x40              @ 0x40: r0 = crc32_nibbles(r0 = address, r1 = bytes)
    mov   sp, r5
    bl    crc32_nibbles
crc_done:                   @ 0x48
    b     crc_done
