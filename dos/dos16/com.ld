/* A .COM program: one 64 KiB segment shared by code, data and stack, the
   image loaded at 0x100 behind the PSP. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack: the deepest call path the build measured, plus what DOS and
   interrupts take on top of it. The build passes --defsym __stack_size,
   and __image_limit for a program allowed more than 32 KiB. */
PROVIDE(__image_limit = 32768);

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    . = ALIGN(4);
    InitArrayStart = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    InitArrayEnd = .;
  }
  __image_end = .;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __stack_bottom = .;
  . = . + __stack_size;
  __stack_top = .;
  __memory_paragraphs = (__stack_top + 15) / 16;

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) *(.fini_array*) *(.ctors) *(.dtors)
  }
}

ASSERT(__image_end - 0x100 <= __image_limit, "the program is over its size limit (32 KiB, the checker 48 KiB)")
ASSERT(__stack_top <= 0xFFFE, "image, .bss and stack do not fit the 64 KiB segment")
