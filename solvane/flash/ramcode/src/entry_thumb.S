@ The entry table and the register glue of a Thumb RAMCode image: ARM7 and
@ ARM9 cores in Thumb state, and Cortex-M cores (ARMv6-M and ARMv7-M). Each
@ entry is one 2-byte instruction at its fixed offset (ramcode/RamCodeAbi.h);
@ every routine ends by a branch to the exit entry. On ARM7/ARM9 the exit
@ leaves the image: the fetch from start - 2 falls outside the stop window of
@ the run and halts the core there. A Cortex-M core has no such window; the
@ exit is a breakpoint, which halts the core on the exit entry itself.
@ Custom images (RAMCODE_DESCRIBES_DEVICE) answer the describe entry from
@ the family's device description. The table's branches are narrow (b.n):
@ Thumb-2 would widen a branch to a global symbol.
    .syntax unified
    .thumb
    .section .entry, "ax"
    .global _start, entry_describe, entry_program, entry_erase, entry_blank_check
    .global entry_ram_check, entry_prepare, entry_restore, entry_crc

_start:
#if __ARM_ARCH_PROFILE == 'M'
    bkpt    #0
#else
    b.n     . - 2
#endif
entry_describe:
#ifdef RAMCODE_DESCRIBES_DEVICE
    b.n     describe
#else
    b.n     entry_describe          @ built-in images carry no device description
#endif
entry_program:
    b.n     program
entry_erase:
    b.n     erase
entry_blank_check:
    b.n     blank_check
entry_ram_check:
    b.n     ram_check
entry_prepare:
    b.n     prepare
entry_restore:
    b.n     restore

@ R0 = CRC in, R1 = start, R2 = byte count, R3 = polynomial -> R0 = CRC out.
entry_crc:
    bl      ramcode_crc
    b       _start

@ R3 = destination, R4 = 16-bit units, R5-R7 = parameters -> R0 = result,
@ R1 = failing address. The data buffer lies behind the save area.
program:
    sub     sp, #24
    add     r0, sp, #(24 + 32)
    str     r0, [sp, #0]
    str     r3, [sp, #4]
    str     r4, [sp, #8]
    str     r5, [sp, #12]
    str     r6, [sp, #16]
    str     r7, [sp, #20]
    mov     r0, sp
    bl      ramcode_program
    ldr     r1, [sp, #0]
    b       _start

@ R0..R3 as received -> R0 = result.
erase:
    bl      family_erase
    b       _start

@ R1 = start, R2 = words -> R0 = first word that is not all ones, R2 = words
@ left including it.
blank_check:
    push    {r1, r2}
    mov     r0, sp
    bl      ramcode_blank_check
    pop     {r0, r2}
    b       _start

@ R1 = start, R2 = byte count -> R0 = bytes usable from the start.
ram_check:
    mov     r3, sp
.Lhere:
    mov     r0, pc
    subs    r0, #(.Lhere + 4 - _start)
    bl      ramcode_ram_check
    b       _start

prepare:
    mov     r0, sp
    bl      family_prepare
    b       _start

restore:
    mov     r0, sp
    bl      family_restore
    b       _start

#ifdef RAMCODE_DESCRIBES_DEVICE
@ -> R0 = block regions, R1 = offset of the header, R2 = offset of the
@ region records, both from the image start.
describe:
    sub     sp, #8
    mov     r0, sp
    bl      family_describe
    ldr     r1, [sp, #0]
    ldr     r2, [sp, #4]
    b       _start
#endif
