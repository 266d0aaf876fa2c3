/* Import and export tables of IOP modules, for assembly files. */
#ifndef IRX_STUBS_H
#define IRX_STUBS_H

/* An import table: header, then one stub per export (jr $ra; addiu $0, $0, number), then two zero words. */
#define IRX_IMPORT_BEGIN(name8, version) \
    .section .text;                     \
    .align 2;                           \
    .word 0x41E00000;                   \
    .word 0;                            \
    .word version;                      \
    .ascii name8

#define IRX_STUB(function, number) \
    .globl function;               \
function:                          \
    jr $ra;                        \
    addiu $0, $0, number

#define IRX_IMPORT_END \
    .word 0;           \
    .word 0

#endif
