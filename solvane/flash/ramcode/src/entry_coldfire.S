| The entry table and the register glue of a ColdFire RAMCode image. Each
| entry is one 2-byte instruction at its fixed offset (ramcode/RamCodeAbi.h);
| the host's registers R0-R7 are the data registers D0-D7. The C routines
| take their arguments on the stack and return in D0; the image is built
| with PC-relative calls, so it runs wherever the project puts it.
| Every routine ends by a branch to the exit entry, a HALT. The halted core
| reports the PC behind it (start + 2), as the ColdFire reference manual
| has it for HALT; the runner knows this of the core kind.
| Custom images (RAMCODE_DESCRIBES_DEVICE) answer the describe entry from
| the family's device description.
    .section .entry, "ax"
    .global _start, entry_describe, entry_program, entry_erase, entry_blank_check
    .global entry_ram_check, entry_prepare, entry_restore, entry_crc

_start:
    halt
entry_describe:
#ifdef RAMCODE_DESCRIBES_DEVICE
    bra.s   describe
#else
    bra.s   entry_describe          | built-in images carry no device description
#endif
entry_program:
    bra.s   program
entry_erase:
    bra.s   erase
entry_blank_check:
    bra.s   blank_check
entry_ram_check:
    bra.s   ram_check
entry_prepare:
    bra.s   prepare
entry_restore:
    bra.s   restore

| D0 = CRC in, D1 = start, D2 = byte count, D3 = polynomial -> D0 = CRC out.
entry_crc:
    lea     -16(%sp), %sp
    movem.l %d0-%d3, (%sp)
    bsr.w   ramcode_crc
    bra.w   _start

| D3 = destination, D4 = 16-bit units, D5-D7 = parameters -> D0 = result,
| D1 = failing address. The data buffer lies behind the save area.
program:
    lea     -24(%sp), %sp
    lea     (24 + 32)(%sp), %a0
    move.l  %a0, (%sp)
    movem.l %d3-%d7, 4(%sp)
    pea     (%sp)
    bsr.w   ramcode_program
    move.l  4(%sp), %d1
    bra.w   _start

| D0..D3 as received -> D0 = result.
erase:
    lea     -16(%sp), %sp
    movem.l %d0-%d3, (%sp)
    bsr.w   family_erase
    bra.w   _start

| D1 = start, D2 = words -> D0 = first word that is not all ones, D2 = words
| left including it.
blank_check:
    lea     -8(%sp), %sp
    movem.l %d1-%d2, (%sp)
    pea     (%sp)
    bsr.w   ramcode_blank_check
    move.l  4(%sp), %d0
    move.l  8(%sp), %d2
    bra.w   _start

| D1 = start, D2 = byte count -> D0 = bytes usable from the start.
ram_check:
    move.l  %sp, %d3
    lea     -16(%sp), %sp
    lea     (_start, %pc), %a0
    move.l  %a0, %d0
    movem.l %d0-%d3, (%sp)
    bsr.w   ramcode_ram_check
    bra.w   _start

prepare:
    pea     (%sp)
    bsr.w   family_prepare
    bra.w   _start

restore:
    pea     (%sp)
    bsr.w   family_restore
    bra.w   _start

#ifdef RAMCODE_DESCRIBES_DEVICE
| -> D0 = block regions, D1 = offset of the header, D2 = offset of the
| region records, both from the image start.
describe:
    lea     -8(%sp), %sp
    pea     (%sp)
    bsr.w   family_describe
    move.l  4(%sp), %d1
    move.l  8(%sp), %d2
    bra.w   _start
#endif

| No executable stack: the note the GNU linker asks of every object.
    .section .note.GNU-stack, "", @progbits
