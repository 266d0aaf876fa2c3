# A file-I/O table of the console libraries' shape, so the tools that run console programs find this
# program's write routine and answer it: seven entries, the write the fifth, the last an unsupported call.
    .set noreorder
    .data
    .align 2
    .globl console_io_table
console_io_table:
    .word io_none, io_none, io_none, io_none, console_write, io_none, io_unsupported

    .text
    .globl console_write
    .ent console_write
# console_write(fd, buf, len): with no tool to answer it, writes nothing and says it wrote it all.
console_write:
    li      $5, 3
    li      $8, 32
    jr      $31
    move    $2, $6
    .end console_write

    .ent io_none
io_none:
    jr      $31
    move    $2, $0
    .end io_none

    .ent io_unsupported
io_unsupported:
    jr      $31
    li      $2, -88
    .end io_unsupported
