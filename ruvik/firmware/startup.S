/*
 * Vector table and reset handler: points VTOR at the vector table, fills the
 * system stack with the pattern of never used stack, clears .bss and calls
 * main. The image runs where it is loaded, so .data needs no copy.
 */
  .syntax unified
  .cpu cortex-m3
  .thumb

  .section .isr_vector, "a", %progbits
  .align 2
  .globl _aVectors
_aVectors:
  .word __StackTop
  .word Reset_Handler
  .word Default_Handler   /* NMI */
  .word Default_Handler   /* HardFault */
  .word Default_Handler   /* MemManage */
  .word Default_Handler   /* BusFault */
  .word Default_Handler   /* UsageFault */
  .word 0, 0, 0, 0
  .word Default_Handler   /* SVCall */
  .word Default_Handler   /* DebugMonitor */
  .word 0
  .word PendSV_Handler
  .word SysTick_Handler

  .text
  .thumb_func
  .globl Reset_Handler
  .type Reset_Handler, %function
Reset_Handler:
  ldr   r0, =0xE000ED08     /* VTOR */
  ldr   r1, =_aVectors
  str   r1, [r0]
  ldr   r0, =__StackTop
  mov   sp, r0
  ldr   r1, =__StackLimit
  ldr   r2, =0xCDCDCDCD
1:
  cmp   r1, r0
  bhs   2f
  str   r2, [r1], #4
  b     1b
2:
  ldr   r1, =__bss_start__
  ldr   r0, =__bss_end__
  movs  r2, #0
3:
  cmp   r1, r0
  bhs   4f
  str   r2, [r1], #4
  b     3b
4:
  bl    main
5:
  b     5b
  .size Reset_Handler, . - Reset_Handler

  .thumb_func
  .weak Default_Handler
  .type Default_Handler, %function
Default_Handler:
  b     Default_Handler
  .size Default_Handler, . - Default_Handler
