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
    .org  0x90              | 0x90: add one to the long word at (a1), then set d0 to 1
    move.l  (%a1), %d3
    addq.l  #1, %d3
    move.l  %d3, (%a1)      | 0x94
    moveq.l #1, %d0         | 0x96
inc_done:                   | 0x98
    bra.s   inc_done
