/* Guest EE programs load at 0x00100000, as console programs do. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

SECTIONS
{
    . = 0x00100000;
    .text : { *(.text.start) *(.text .text.*) }
    . = ALIGN(128);
    .rodata : { *(.rodata .rodata.*) }
    . = ALIGN(128);
    .data : { *(.data .data.*) *(.sdata .sdata.*) }
    _gp = ALIGN(16) + 0x7ff0;
    . = ALIGN(128);
    _bss_start = .;
    .bss : { *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) }
    . = ALIGN(128);
    _end = .;
    /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.pdr) *(.comment) *(.note.*) }
}
