| Test program for ColdFire cores, loaded at address 0 (vector table first).
    .text
    .global _start
_start:
    .long 0x20001000        | initial SSP
    .long reset             | initial PC
    .org  0x40
reset:                      | 0x40: count to 100, store the count at (a1)
    moveq.l #0, %d0
1:  addq.l  #1, %d0
    cmpi.l  #100, %d0
    bne.s   1b
    move.l  %d0, (%a1)
    bra.s   done
    .org  0x60
done:                       | 0x60
    bra.s   done
    .org  0x70              | 0x70: the core halts itself
    halt
    .org  0x80              | 0x80: jump to a4
    jmp     (%a4)
