@ Vector table, exception entry stubs, the PendSV context switch and the
@ task loop of the interrupt test program (cm_irq.c). Thumb code that both
@ Cortex-M0 and Cortex-M3 run; linked at 0.
    .syntax unified
    .thumb
    .global _start
    .section .text
_start:
    .word 0x20001000            @ initial MSP
    .word Reset_Handler + 1
    .word Default_Handler + 1   @ NMI
    .word Fault_Entry + 1       @ HardFault
    .word Default_Handler + 1   @ MemManage
    .word Fault_Entry + 1       @ BusFault
    .word Default_Handler + 1   @ UsageFault
    .word 0, 0, 0, 0
    .word Svc_Entry + 1
    .word Default_Handler + 1   @ DebugMonitor
    .word 0
    .word PendSV_Handler + 1
    .word SysTick_Handler + 1
    .word Irq_Handler + 1       @ IRQ0 to IRQ7
    .word Irq_Handler + 1
    .word Irq_Handler + 1
    .word Irq_Handler + 1
    .word Irq_Handler + 1
    .word Irq_Handler + 1
    .word Irq_Handler + 1
    .word Irq_Handler + 1

@ The load that faults, at a place the tests know.
    .org 0xC0
    .thumb_func
    .global fault_probe
fault_probe:                    @ uint32_t fault_probe(uint32_t addr)
    ldr   r0, [r0]
    bx    lr

    .thumb_func
    .global svc_add
svc_add:                        @ uint32_t svc_add(uint32_t a, uint32_t b): SVC 7
    svc   #7
    bx    lr

    .thumb_func
    .global spin_count
spin_count:                     @ counts in R0, two instructions a round, forever
    movs  r0, #0
3:  adds  r0, #1
    b     3b

@ The stubs hand the C handlers the stacked frame and EXC_RETURN.
    .macro frame_to_r0
    mov   r1, lr
    movs  r0, #4
    tst   r0, r1
    beq   1f
    mrs   r0, psp
    b     2f
1:  mrs   r0, msp
2:
    .endm

    .thumb_func
Svc_Entry:
    frame_to_r0
    ldr   r2, =svc_handler
    bx    r2

    .thumb_func
Fault_Entry:
    frame_to_r0
    ldr   r2, =fault_handler
    bx    r2

    .thumb_func
Default_Handler:
    b     Default_Handler

@ Context switch: saves R4-R11 below the hardware frame on the task's
@ stack, lets switch_task pick the next task, and returns to it on PSP.
    .thumb_func
    .global PendSV_Handler
PendSV_Handler:
    mrs   r0, psp
    subs  r0, #32
    stmia r0!, {r4-r7}
    mov   r4, r8
    mov   r5, r9
    mov   r6, r10
    mov   r7, r11
    stmia r0!, {r4-r7}
    subs  r0, #32
    bl    switch_task           @ r0: the next task's stack pointer
    adds  r0, #16
    ldmia r0!, {r4-r7}
    mov   r8, r4
    mov   r9, r5
    mov   r10, r6
    mov   r11, r7
    subs  r0, #32
    ldmia r0!, {r4-r7}
    adds  r0, #16
    msr   psp, r0
    ldr   r0, =0xFFFFFFFD       @ Thread mode, process stack
    bx    r0

@ A task: R0 holds its number. It fills R4-R11 and R12 with a pattern of
@ its own, counts in its TaskCount word, checks the pattern on every round
@ (a switch that loses a register counts an error) and yields now and then.
    .thumb_func
    .global task_loop
task_loop:
    movs  r4, #0x41
    adds  r4, r0                @ 0x41 + task
    adds  r5, r4, #1
    adds  r6, r4, #2
    adds  r7, r4, #3
    mov   r8, r4
    mov   r9, r5
    mov   r10, r6
    mov   r11, r7
    mov   r12, r4
    lsls  r3, r0, #2            @ the task's count at TaskCount[task]
    ldr   r1, =0x2000002C
    adds  r1, r1, r3
3:  ldr   r2, [r1]
    adds  r2, #1
    str   r2, [r1]
    adds  r3, r4, #1
    cmp   r3, r5
    bne   5f
    adds  r3, r4, #2
    cmp   r3, r6
    bne   5f
    adds  r3, r4, #3
    cmp   r3, r7
    bne   5f
    cmp   r8, r4
    bne   5f
    cmp   r9, r5
    bne   5f
    cmp   r10, r6
    bne   5f
    cmp   r11, r7
    bne   5f
    cmp   r12, r4
    bne   5f
    lsls  r3, r2, #24           @ every 256 rounds: yield
    bne   3b
    ldr   r3, =0xE000ED04       @ ICSR.PENDSVSET
    ldr   r2, =0x10000000
    str   r2, [r3]
    b     3b
5:  ldr   r3, =0x20000038       @ TaskErrors
    ldr   r2, [r3]
    adds  r2, #1
    str   r2, [r3]
    b     task_loop
    .ltorg
