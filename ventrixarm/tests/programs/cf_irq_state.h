/*
 * Exception test program for the ColdFire board (cf_irq.S): TRAP through
 * VBR and the PIT0 interrupt through INTC0. What it records lies in a block
 * of SRAM; the program uses the byte offsets CF_IRQ_OFF_*.
 */
#ifndef CF_IRQ_STATE_H
#define CF_IRQ_STATE_H

#define CF_IRQ_VECTORS 0x20000000 /* the vector table the program moves VBR to */
#define CF_IRQ_STATE_ADDR 0x20001000
#define CF_IRQ_INTC0 0x40000C00
#define CF_IRQ_PIT0 0x40150000
#define CF_IRQ_PIT_SOURCE 55 /* PIT0 at INTC0 */
#define CF_IRQ_PIT_LEVEL 6
#define CF_IRQ_TRAP_AT 0x400 /* the TRAP #3 the program executes with VBR moved */

#define CF_IRQ_OFF_ROM_TRAPS 0x00  /* TRAP #3 taken through the table at 0 (VBR 0) */
#define CF_IRQ_OFF_TRAPS 0x04      /* through the table in SRAM */
#define CF_IRQ_OFF_TRAP_FRAME 0x08 /* the trap's frame: format word, PC */
#define CF_IRQ_OFF_TRAP_PC 0x0C
#define CF_IRQ_OFF_TRAP_SUM 0x10 /* what the trap returned in D0 */
#define CF_IRQ_OFF_IRQS 0x14
#define CF_IRQ_OFF_IRQ_FRAME 0x18 /* the last interrupt's format word */
#define CF_IRQ_OFF_IRQ_SR 0x1C    /* SR inside the interrupt handler */
#define CF_IRQ_OFF_LOOPS 0x20

#endif
