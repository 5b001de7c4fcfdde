@ Counts in r0 and stores the count in RAM (ARM state).
    .text
    .arm
    .global _start
    .global loop
_start:
    ldr sp, =COUNTER + 0x1000
    mov r0, #0
    ldr r1, =COUNTER
loop:
    add r0, r0, #1
    str r0, [r1]
    b loop
