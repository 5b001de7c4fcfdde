/* Layout of every RAMCode image: the entry table first, then code and
 * constants; no data outside the stack. The assertions make the build fail
 * when the table is broken or the image outgrows its 2 KB window. */
ENTRY(_start)
SECTIONS
{
    . = 0;
    .text : {
        KEEP(*(.entry))
        *(.text .text.*)
        *(.rodata .rodata.*)
    }
    .data : { *(.data .data.* .bss .bss.* COMMON .got .got.*) }
    /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .comment .ARM.attributes .note*) }
}
ASSERT(_start == 0, "RAMCode: exit entry not at offset 0")
ASSERT(entry_describe == 2, "RAMCode: describe entry not at offset 2")
ASSERT(entry_program == 4, "RAMCode: program entry not at offset 4")
ASSERT(entry_erase == 6, "RAMCode: erase entry not at offset 6")
ASSERT(entry_blank_check == 8, "RAMCode: blank check entry not at offset 8")
ASSERT(entry_ram_check == 10, "RAMCode: RAM check entry not at offset 10")
ASSERT(entry_prepare == 12, "RAMCode: prepare entry not at offset 12")
ASSERT(entry_restore == 14, "RAMCode: restore entry not at offset 14")
ASSERT(entry_crc == 16, "RAMCode: CRC entry not at offset 16")
ASSERT(SIZEOF(.data) == 0, "RAMCode: data outside the stack")
ASSERT(SIZEOF(.text) <= 2048, "RAMCode: image larger than 2048 bytes")
