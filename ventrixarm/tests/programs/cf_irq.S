| Exception test program for the ColdFire board, linked and loaded at 0 where
| the reset vectors are: a TRAP through the vector table at 0, then through a
| table in SRAM that VBR points to (moved with MOVEC), then the PIT0
| interrupt through INTC0 while the main loop counts.
#include "cf_irq_state.h"

    .text
    .global _start
_start:
    .long 0x20008000            | initial SSP
    .long reset                 | initial PC
    .org  0x80 + 4 * 3
    .long rom_trap              | TRAP #3 while VBR is 0

    .org  0x200
reset:
    lea     CF_IRQ_STATE_ADDR, %a5
    moveq.l #0, %d0
    move.l  %d0, CF_IRQ_OFF_ROM_TRAPS(%a5)
    move.l  %d0, CF_IRQ_OFF_TRAPS(%a5)
    move.l  %d0, CF_IRQ_OFF_IRQS(%a5)
    move.l  %d0, CF_IRQ_OFF_LOOPS(%a5)
    trap    #3                  | through the table at 0
    lea     CF_IRQ_VECTORS, %a0 | a table of its own in SRAM
    move.l  #ram_trap, %d0
    move.l  %d0, 0x80 + 4 * 3(%a0)
    move.l  #pit_handler, %d0
    move.l  %d0, 4 * (64 + CF_IRQ_PIT_SOURCE)(%a0)
    move.l  %a0, %d0
    movec   %d0, %vbr
    moveq.l #20, %d0
    moveq.l #22, %d1
    bra     trap_at

    .org  CF_IRQ_TRAP_AT
trap_at:
    trap    #3                  | through the table in SRAM: D0 = D0 + D1
    move.l  %d0, CF_IRQ_OFF_TRAP_SUM(%a5)
    lea     CF_IRQ_INTC0, %a0
    moveq.l #(CF_IRQ_PIT_LEVEL << 3), %d0
    move.b  %d0, 0x40 + CF_IRQ_PIT_SOURCE(%a0)  | ICR55: level 6
    move.l  #~(1 << (CF_IRQ_PIT_SOURCE - 32)), %d0
    move.l  %d0, 0x08(%a0)      | IMRH: unmask source 55
    move.l  #0xFFFFFFFE, %d0
    move.l  %d0, 0x0C(%a0)      | IMRL: clear MASKALL
    lea     CF_IRQ_PIT0, %a1
    move.l  #1000, %d0
    move.w  %d0, 2(%a1)         | PMR
    moveq.l #0x0F, %d0
    move.w  %d0, (%a1)          | PCSR: PIE, PIF cleared, RLD, EN
    move.w  #0x2000, %sr        | supervisor, interrupt mask 0
1:  addq.l  #1, CF_IRQ_OFF_LOOPS(%a5)
    bra.s   1b

rom_trap:
    addq.l  #1, CF_IRQ_OFF_ROM_TRAPS(%a5)
    rte

ram_trap:
    addq.l  #1, CF_IRQ_OFF_TRAPS(%a5)
    move.l  (%sp), CF_IRQ_OFF_TRAP_FRAME(%a5)
    move.l  4(%sp), CF_IRQ_OFF_TRAP_PC(%a5)
    add.l   %d1, %d0
    rte

pit_handler:
    move.l  %d0, -(%sp)
    moveq.l #0x0F, %d0
    move.w  %d0, CF_IRQ_PIT0    | PCSR: clears PIF
    addq.l  #1, CF_IRQ_OFF_IRQS(%a5)
    move.l  4(%sp), CF_IRQ_OFF_IRQ_FRAME(%a5)
    move.w  %sr, %d0
    move.l  %d0, CF_IRQ_OFF_IRQ_SR(%a5)
    move.l  (%sp)+, %d0
    rte
