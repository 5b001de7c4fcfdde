@ Counts in r0 and stores the count in RAM (Thumb-2, Cortex-M).
    .syntax unified
    .thumb
    .text
    .global _start
    .global loop
    .thumb_func
_start:
    ldr r1, =COUNTER
    movs r0, #0
loop:
    adds r0, r0, #1
    str r0, [r1]
    b loop
