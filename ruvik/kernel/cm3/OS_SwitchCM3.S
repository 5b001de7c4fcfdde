/*
 * The task switch of the Cortex-M3 kernel layer: PendSV, at the lowest
 * priority, saves R4-R11 of the task it interrupted on that task's process
 * stack, lets OS_SwitchTask choose, and returns to the chosen task on its
 * process stack, or to the idle loop on the main stack.
 */
  .syntax unified
  .cpu cortex-m3
  .thumb

  .text
  .thumb_func
  .globl PendSV_Handler
  .type PendSV_Handler, %function
PendSV_Handler:
  movs  r0, #0
  tst   lr, #4                @ EXC_RETURN bit 2: a task on the process stack
  beq   1f
  mrs   r0, psp
  stmdb r0!, {r4-r11}
1:
  bl    OS_SwitchTask
  cbz   r0, 2f
  ldmia r0!, {r4-r11}
  msr   psp, r0
  ldr   r0, =0xFFFFFFFD         @ Thread mode, process stack
  bx    r0
2:
  ldr   r0, =0xFFFFFFF9         @ Thread mode, main stack: the idle loop
  bx    r0
  .size PendSV_Handler, . - PendSV_Handler
