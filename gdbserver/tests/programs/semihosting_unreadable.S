@ Semihosting requests whose memory cannot be read (ARM state): a console
@ write from an unreadable buffer, then one whose parameter block cannot be
@ read. Each answer is stored at COUNTER and COUNTER + 4; then the program
@ exits through the semihosting exit request.
    .text
    .arm
    .global _start
_start:
    ldr r2, =COUNTER
    mov r0, #0x05           @ SYS_WRITE
    ldr r1, =write_block
    swi 0x123456
    str r0, [r2]
    mov r0, #0x05
    ldr r1, =UNREADABLE
    swi 0x123456
    str r0, [r2, #4]
    mov r0, #0x18           @ report exception: application exit
    ldr r1, =0x20026
    swi 0x123456
    b .

    .ltorg
write_block:
    .word 0xFFFFFF00        @ console handle
    .word UNREADABLE        @ buffer
    .word 4                 @ length
