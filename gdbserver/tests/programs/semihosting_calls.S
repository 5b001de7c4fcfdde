@ Two semihosting requests (ARM state): the host time, stored at COUNTER,
@ then a command for the host, which the server refuses.
    .text
    .arm
    .global _start
    .global time_request
    .global time_answered
_start:
    ldr sp, =COUNTER + 0x1000
    ldr r2, =COUNTER
    mov r0, #0x11           @ SYS_TIME
    mov r1, #0
time_request:
    swi 0x123456
time_answered:
    str r0, [r2]
    mov r0, #0x12           @ SYS_SYSTEM
    mov r1, #0
    swi 0x123456
    b .
