/*
 * Interrupt test program for ARM7 and ARM9 boards with a PL190 VIC and two
 * SP804 timers (arm_irq.S): what it records, in a block at the start of the
 * board's SRAM. Shared by the program and its tests; the program uses the
 * byte offsets ARM_IRQ_OFF_*.
 */
#ifndef ARM_IRQ_STATE_H
#define ARM_IRQ_STATE_H

#define ARM_IRQ_STATE_ADDR 0x00300000
#define ARM_IRQ_VIC 0xFFFFF000       /* PL190 */
#define ARM_IRQ_TIMER_IRQ 0xFFFFE000 /* SP804 on VIC line 4, an IRQ */
#define ARM_IRQ_TIMER_FIQ 0xFFFFD000 /* SP804 on VIC line 5, steered to FIQ */

/* Scenarios, run from the reset vector. */
#define ARM_SCENARIO_TIMERS 1     /* IRQ and FIQ from the timers while the main loop counts */
#define ARM_SCENARIO_EXCEPTIONS 2 /* SWI, an undefined instruction and a data abort */

#define ARM_IRQ_UNMAPPED 0x30000000
#define ARM_IRQ_SWI_AT 0x100 /* the SWI, the undefined instruction and the load that aborts */
#define ARM_IRQ_UNDEF_AT 0x104
#define ARM_IRQ_ABORT_AT 0x108

#define ARM_IRQ_OFF_SCENARIO 0x00
#define ARM_IRQ_OFF_LOOPS 0x04
#define ARM_IRQ_OFF_IRQS 0x08
#define ARM_IRQ_OFF_FIQS 0x0C
#define ARM_IRQ_OFF_IRQ_VECT 0x10 /* VICVectAddr as the IRQ handler read it */
#define ARM_IRQ_OFF_IRQ_SPSR 0x14
#define ARM_IRQ_OFF_FIQ_SPSR 0x18
#define ARM_IRQ_OFF_SWI_LR 0x1C
#define ARM_IRQ_OFF_SWI_SPSR 0x20
#define ARM_IRQ_OFF_SWI_NUMBER 0x24
#define ARM_IRQ_OFF_UND_LR 0x28
#define ARM_IRQ_OFF_UND_SPSR 0x2C
#define ARM_IRQ_OFF_ABT_LR 0x30
#define ARM_IRQ_OFF_ABT_SPSR 0x34
#define ARM_IRQ_OFF_DONE 0x38
#define ARM_IRQ_OFF_IRQ_MODE 0x3C /* CPSR inside the IRQ and FIQ handlers */
#define ARM_IRQ_OFF_FIQ_MODE 0x40

#endif
