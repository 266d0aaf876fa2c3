# The frame of the probe files: reordering off, 64-bit registers, and a function per FN ... END pair that
# returns through ra.
    .set noreorder
    .set gp=64
    .text

.macro FN name
    .globl \name
    .ent \name
\name:
.endm
.macro END name
    jr      $31
    nop
    .end \name
.endm
