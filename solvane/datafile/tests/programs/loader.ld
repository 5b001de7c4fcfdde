/* Code and constants in flash; initialised data run in RAM, stored in flash. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00100000, LENGTH = 64K
  RAM  (rw)  : ORIGIN = 0x20000000, LENGTH = 16K
}
ENTRY(_start)
SECTIONS
{
  .text : { *(.text*) *(.rodata*) } > FLASH
  .data : { *(.data*) } > RAM AT > FLASH
  .bss (NOLOAD) : { *(.bss*) *(COMMON) } > RAM
  /DISCARD/ : { *(.comment) *(.ARM.attributes) }
}
