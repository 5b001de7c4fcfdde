@ Interrupt and exception test program for ARM7 and ARM9 (ARM state), linked
@ and loaded at 0 where the exception vectors are. The scenario is the first
@ word of the state block (arm_irq.h); the program records there what its
@ handlers saw.
#include "arm_irq_state.h"

    .syntax unified
    .arm
    .global _start
_start:
    b     reset
    b     undef_handler
    b     swi_handler
    b     pabt_handler
    b     dabt_handler
    nop
    b     irq_handler
    b     fiq_handler

reset:
    msr   cpsr_c, #0xD2         @ a stack for each mode, interrupts off
    ldr   sp, =ARM_IRQ_STATE_ADDR + 0x1000
    msr   cpsr_c, #0xD1
    ldr   sp, =ARM_IRQ_STATE_ADDR + 0x1400
    msr   cpsr_c, #0xD7
    ldr   sp, =ARM_IRQ_STATE_ADDR + 0x1800
    msr   cpsr_c, #0xDB
    ldr   sp, =ARM_IRQ_STATE_ADDR + 0x1C00
    msr   cpsr_c, #0xD3
    ldr   sp, =ARM_IRQ_STATE_ADDR + 0x2000
    ldr   r4, =ARM_IRQ_STATE_ADDR
    ldr   r0, [r4, #ARM_IRQ_OFF_SCENARIO]
    cmp   r0, #ARM_SCENARIO_EXCEPTIONS
    beq   exceptions

timers:
    ldr   r0, =ARM_IRQ_VIC
    mov   r1, #(1 << 5)
    str   r1, [r0, #0x00C]      @ VICIntSelect: line 5 is an FIQ
    ldr   r1, =irq_handler_timer
    str   r1, [r0, #0x100]      @ VICVectAddr0
    mov   r1, #(0x20 | 4)
    str   r1, [r0, #0x200]      @ VICVectCntl0: slot 0 serves line 4
    mov   r1, #((1 << 4) | (1 << 5))
    str   r1, [r0, #0x010]      @ VICIntEnable
    ldr   r0, =ARM_IRQ_TIMER_IRQ
    mov   r1, #100
    str   r1, [r0, #0x00]       @ Timer1Load
    mov   r1, #0xE2
    str   r1, [r0, #0x08]       @ Timer1Control: enable, periodic, interrupt, 32-bit
    ldr   r0, =ARM_IRQ_TIMER_FIQ
    mov   r1, #250
    str   r1, [r0, #0x00]
    mov   r1, #0xE2
    str   r1, [r0, #0x08]
    msr   cpsr_c, #0x13         @ SVC mode, IRQ and FIQ on
1:  ldr   r1, [r4, #ARM_IRQ_OFF_LOOPS]
    add   r1, r1, #1
    str   r1, [r4, #ARM_IRQ_OFF_LOOPS]
    b     1b

exceptions:
    b     run_exceptions
    .ltorg

    .org  ARM_IRQ_SWI_AT
run_exceptions_at:
    swi   0x42
    .word 0xE7F000F0            @ permanently undefined
    ldr   r0, [r5]              @ r5: unmapped; aborts
    mov   r0, #1
    str   r0, [r4, #ARM_IRQ_OFF_DONE]
2:  b     2b

run_exceptions:
    ldr   r5, =ARM_IRQ_UNMAPPED
    b     run_exceptions_at

@ Records the mode's LR and SPSR in the state block; R0 points at it after.
    .macro record_lr_spsr lr_off, spsr_off
    stmfd sp!, {r0-r1}
    ldr   r0, =ARM_IRQ_STATE_ADDR
    str   lr, [r0, #\lr_off]
    mrs   r1, spsr
    str   r1, [r0, #\spsr_off]
    .endm

swi_handler:                    @ records the SWI number too, returns after it
    record_lr_spsr ARM_IRQ_OFF_SWI_LR, ARM_IRQ_OFF_SWI_SPSR
    ldr   r1, [lr, #-4]
    bic   r1, r1, #0xFF000000
    str   r1, [r0, #ARM_IRQ_OFF_SWI_NUMBER]
    ldmfd sp!, {r0-r1}
    movs  pc, lr

undef_handler:                  @ goes on after the instruction
    record_lr_spsr ARM_IRQ_OFF_UND_LR, ARM_IRQ_OFF_UND_SPSR
    ldmfd sp!, {r0-r1}
    movs  pc, lr

dabt_handler:                   @ goes on after the load
    record_lr_spsr ARM_IRQ_OFF_ABT_LR, ARM_IRQ_OFF_ABT_SPSR
    ldmfd sp!, {r0-r1}
    subs  pc, lr, #4

pabt_handler:
    b     pabt_handler

irq_handler:                    @ through the VIC's vector
    sub   lr, lr, #4
    stmfd sp!, {r0-r3, lr}
    ldr   r0, =ARM_IRQ_VIC
    ldr   r1, [r0, #0x030]      @ VICVectAddr: acknowledges
    ldr   r2, =ARM_IRQ_STATE_ADDR
    str   r1, [r2, #ARM_IRQ_OFF_IRQ_VECT]
    mrs   r3, spsr
    str   r3, [r2, #ARM_IRQ_OFF_IRQ_SPSR]
    mrs   r3, cpsr
    str   r3, [r2, #ARM_IRQ_OFF_IRQ_MODE]
    mov   lr, pc
    bx    r1
    ldr   r0, =ARM_IRQ_VIC
    str   r0, [r0, #0x030]      @ end of interrupt
    ldmfd sp!, {r0-r3, pc}^

irq_handler_timer:
    ldr   r0, =ARM_IRQ_TIMER_IRQ
    mov   r1, #1
    str   r1, [r0, #0x0C]       @ Timer1IntClr
    ldr   r2, =ARM_IRQ_STATE_ADDR
    ldr   r1, [r2, #ARM_IRQ_OFF_IRQS]
    add   r1, r1, #1
    str   r1, [r2, #ARM_IRQ_OFF_IRQS]
    bx    lr

fiq_handler:                    @ banked R8-R12 need no saving
    ldr   r8, =ARM_IRQ_TIMER_FIQ
    mov   r9, #1
    str   r9, [r8, #0x0C]
    ldr   r8, =ARM_IRQ_STATE_ADDR
    ldr   r9, [r8, #ARM_IRQ_OFF_FIQS]
    add   r9, r9, #1
    str   r9, [r8, #ARM_IRQ_OFF_FIQS]
    mrs   r9, spsr
    str   r9, [r8, #ARM_IRQ_OFF_FIQ_SPSR]
    mrs   r9, cpsr
    str   r9, [r8, #ARM_IRQ_OFF_FIQ_MODE]
    subs  pc, lr, #4
    .ltorg
